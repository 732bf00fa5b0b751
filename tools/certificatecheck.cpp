// SPDX-License-Identifier: MIT
// Copyright (c) 2026 The Corvi developers

#include "certificatecheck.h"

#include "securefile.h"
#include "zebcert.h"
#include "zebnetconfig.h"
#include "zebproperties.h"

#include <QBuffer>
#include <QByteArrayList>
#include <QDateTime>
#include <QFile>
#include <QSslCertificate>
#include <QSslKey>

#include <algorithm>

namespace {

using Severity = StoreFinding::Severity;
using Certificates = QList<QSslCertificate>;

const QString CA_CERT = QStringLiteral("caCert");
const QString CLIENT_CERT = QStringLiteral("clientCert");
const QString PRIVATE_KEY = QStringLiteral("privateKey");

Certificates CertificatesIn(const QByteArray &contents)
{
    Certificates certificates = QSslCertificate::fromData(contents, QSsl::Pem);
    if (certificates.isEmpty())
        certificates = QSslCertificate::fromData(contents, QSsl::Der);
    return certificates;
}

/// Null where the file holds none that the password opens.
QSslKey KeyIn(const QByteArray &contents, const QByteArray &password)
{
    for (const QSsl::EncodingFormat format : {QSsl::Pem, QSsl::Der}) {
        for (const QSsl::KeyAlgorithm algorithm : {QSsl::Rsa, QSsl::Ec, QSsl::Dsa}) {
            QSslKey key(contents, algorithm, format, QSsl::PrivateKey, password);
            if (!key.isNull())
                return key;
        }
    }
    return {};
}

/// The DER of a file with an encrypted key (RFC 7468, 11), or the file itself where it is no such PEM.
QByteArray DerOf(const QByteArray &contents)
{
    static const QByteArray BEGIN = QByteArrayLiteral("-----BEGIN ENCRYPTED PRIVATE KEY-----");
    const auto begin = contents.indexOf(BEGIN);
    if (begin == -1)
        return contents;
    const auto text = begin + BEGIN.size();
    return QByteArray::fromBase64(contents.mid(text, contents.indexOf("-----END", text) - text));
}

/// Whether it takes OpenSSL's legacy provider to decrypt the key, which the supplicant loads and we do not:
/// the schemes with DES, RC2 and RC4 (RFC 8018, A.3 and B.2; RFC 7292, C; RFC 1423, 1.1), whose names stand
/// before what they encrypt.
bool NeedsLegacyProvider(const QByteArray &contents)
{
    static const QByteArrayList PKCS5 = {"01", "03", "04", "06", "0a", "0b"};
    static const QByteArrayList PKCS12 = {"01", "02", "05", "06"};
    const QByteArray der = DerOf(contents);
    const auto names = [&der](const char *arc, const QByteArrayList &schemes) {
        return std::any_of(schemes.cbegin(), schemes.cend(), [&der, arc](const QByteArray &scheme) {
            return der.contains(QByteArray::fromHex(arc + scheme));
        });
    };
    return names("06092a864886f70d0105", PKCS5) || names("060a2a864886f70d010c01", PKCS12) ||
           names("06052b0e0302", {"07"}) || names("06082a864886f70d03", {"02"}) ||
           contents.contains("DEK-Info: DES-CBC,");
}

/// Whether the certificate's key is of a kind that Qt does not read, such as Ed25519. The supplicant may.
bool HasUnknownKey(const QSslCertificate &certificate)
{
    const QSslKey key = certificate.publicKey();
    return key.isNull() || key.algorithm() == QSsl::Opaque;
}

/// Whether the public key is a part of the private one, as it is in the encodings of RSA (RFC 8017, A.1.2)
/// and EC keys (RFC 5915): modulus and exponent, or the point, end the one and stand in the other as they
/// are.
bool BelongTogether(const QSslCertificate &certificate, const QSslKey &key)
{
    constexpr int ENOUGH = 48; // bytes: no two keys share as many
    return key.toDer().contains(certificate.publicKey().toDer().right(ENOUGH));
}

/// Why a certificate is not valid today, or nothing.
QString DateProblem(const QSslCertificate &certificate)
{
    const QDateTime now = QDateTime::currentDateTimeUtc();
    if (certificate.expiryDate() < now)
        return QStringLiteral("expired on ") + certificate.expiryDate().date().toString(Qt::ISODate);
    if (certificate.effectiveDate() > now)
        return QStringLiteral("is not valid before ") +
               certificate.effectiveDate().date().toString(Qt::ISODate);
    return QString();
}

/// The files of one network, with what is said of them.
class CertificateCheck
{
public:
    CertificateCheck(const ZebNetwork &checked, const SecurityMode &itsMode)
        : network(checked), mode(itsMode), config(nullptr)
    {
        ZebProperties::Fill(config, checked);
    }

    StoreFindings Run();

private:
    bool IsNamed(const QString &property, const QString &file) const;
    QByteArray Contents(const QString &property, const QString &file);
    Certificates Read(const QString &property, const QString &file);
    void CheckKey(const Certificates &clientCertificates);
    void CheckKeyStore(const QByteArray &contents);
    void Add(Severity severity, const QString &property, const QString &reason)
    {
        findings.append(NetworkFinding(network, severity, property, reason));
    }

    const ZebNetwork &network;
    const SecurityMode &mode;
    ZebNetConfig config;
    StoreFindings findings;
};

StoreFindings CertificateCheck::Run()
{
    if (IsNamed(CA_CERT, config.caCert))
        Read(CA_CERT, config.caCert);
    Certificates clientCertificates;
    if (IsNamed(CLIENT_CERT, config.clientCert))
        clientCertificates = Read(CLIENT_CERT, config.clientCert);
    if (IsNamed(PRIVATE_KEY, config.privateKey))
        CheckKey(clientCertificates);
    else if (mode.Quotes(PRIVATE_KEY) && !config.scep)
        Add(Severity::Error, PRIVATE_KEY, QStringLiteral("is missing, and the mode needs one"));
    return findings;
}

/// With SCEP only a whole path is sure to be taken as it stands.
bool CertificateCheck::IsNamed(const QString &property, const QString &file) const
{
    return mode.Quotes(property) && !NamesNoFile(file) && (!config.scep || file.startsWith(QLatin1Char('/')));
}

/// Empty, and told, where there are none. It may be another machine's store: what is missing is no error.
QByteArray CertificateCheck::Contents(const QString &property, const QString &file)
{
    const QString path = ZebCert::GetFullPath(file);
    const SecureFile::Reading reading = SecureFile::Read(path, 1);
    if (!reading.problem.isEmpty())
        Add(Severity::Warning, property,
            QStringLiteral("\"%1\" cannot be read: %2").arg(path, reading.problem));
    else if (reading.contents.isEmpty())
        Add(Severity::Error, property, QStringLiteral("\"%1\" is empty").arg(path));
    return reading.problem.isEmpty() ? reading.contents : QByteArray();
}

/// Of several, as a file of authorities has, one that is valid is enough.
Certificates CertificateCheck::Read(const QString &property, const QString &file)
{
    const QByteArray contents = Contents(property, file);
    if (contents.isEmpty())
        return {};
    const QString path = ZebCert::GetFullPath(file);
    Certificates certificates = CertificatesIn(contents);
    if (certificates.isEmpty()) {
        Add(Severity::Error, property, QStringLiteral("\"%1\" holds no certificate").arg(path));
        return {};
    }
    const bool isAnyValid =
        std::any_of(certificates.cbegin(), certificates.cend(),
                    [](const QSslCertificate &certificate) { return DateProblem(certificate).isEmpty(); });
    if (!isAnyValid)
        Add(Severity::Error, property,
            QStringLiteral("\"%1\" %2").arg(path, DateProblem(certificates.constFirst())));
    return certificates;
}

void CertificateCheck::CheckKey(const Certificates &clientCertificates)
{
    const QByteArray contents = Contents(PRIVATE_KEY, config.privateKey);
    if (contents.isEmpty())
        return;
    const QSslKey key = KeyIn(contents, config.privateKeyPassword.toUtf8());
    if (key.isNull()) {
        if (NeedsLegacyProvider(contents) ||
            (!clientCertificates.isEmpty() && HasUnknownKey(clientCertificates.constFirst())))
            Add(Severity::Warning, PRIVATE_KEY,
                QStringLiteral("\"%1\" can only be read by the supplicant: neither the key nor "
                               "privateKeyPassword is checked")
                    .arg(ZebCert::GetFullPath(config.privateKey)));
        else
            CheckKeyStore(contents);
        return;
    }
    if (NamesNoFile(config.clientCert) && !config.scep)
        Add(Severity::Error, CLIENT_CERT, QStringLiteral("is missing, and the mode needs one"));
    if (!clientCertificates.isEmpty() && !BelongTogether(clientCertificates.constFirst(), key))
        Add(Severity::Error, PRIVATE_KEY,
            QStringLiteral("\"%1\" does not belong to clientCert")
                .arg(ZebCert::GetFullPath(config.privateKey)));
}

/// A PKCS#12 file holds the key with its certificate, and clientCert is not needed.
void CertificateCheck::CheckKeyStore(const QByteArray &contents)
{
    QBuffer buffer;
    buffer.setData(contents);
    buffer.open(QIODevice::ReadOnly);
    QSslKey key;
    QSslCertificate certificate;
    const QString path = ZebCert::GetFullPath(config.privateKey);
    if (!QSslCertificate::importPkcs12(&buffer, &key, &certificate, nullptr,
                                       config.privateKeyPassword.toUtf8()))
        Add(Severity::Error, PRIVATE_KEY,
            QStringLiteral("\"%1\" holds no RSA, EC or DSA key that privateKeyPassword opens").arg(path));
    else if (const QString problem = DateProblem(certificate); !problem.isEmpty())
        Add(Severity::Error, PRIVATE_KEY, QStringLiteral("\"%1\" %2").arg(path, problem));
}

} // namespace

StoreFindings CertificateFindings(const ZebNetwork &network, const SecurityMode &mode)
{
    return CertificateCheck(network, mode).Run();
}
