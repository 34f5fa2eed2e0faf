#include "filebytes.h"

#include <stdexcept>

#include <QFile>

EFOpenError::EFOpenError(const QString &path)
    : std::runtime_error(QStringLiteral("Cannot open file %1").arg(path).toStdString())
{
}

EFCreateError::EFCreateError(const QString &path)
    : std::runtime_error(QStringLiteral("Cannot create file %1").arg(path).toStdString())
{
}

QByteArray readFileBytes(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw std::runtime_error(QStringLiteral("Cannot open file \"%1\". %2")
                                     .arg(path, f.errorString())
                                     .toLocal8Bit()
                                     .toStdString());
    QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError)
        throw std::runtime_error(QStringLiteral("Read error on \"%1\". %2")
                                     .arg(path, f.errorString())
                                     .toLocal8Bit()
                                     .toStdString());
    return bytes;
}
