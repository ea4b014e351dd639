// What exiftool, the reference reader of picture metadata, reads from a file:
// its tags by group ("IFD0:Make", "ExifIFD:ExposureTime", "XMP-sulo:Mode"),
// values as exiftool prints them (with `numeric`, as stored). Tests of saved
// pictures check the files with it as well as with exiv2, so a record that
// only our own library can read does not pass.
#pragma once

#include <QByteArray>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <optional>

namespace ExifTool {

// Whether exiftool is on this machine (not on Windows: there the Windows
// check reads the files back on the build machine).
inline bool Available() { return !QStandardPaths::findExecutable("exiftool").isEmpty(); }

inline QByteArray Run(const QStringList& arguments) {
  QProcess tool;
  tool.start("exiftool", arguments);
  if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit) return {};
  return tool.readAllStandardOutput();
}

// The file's tags; nothing when exiftool fails on it. With `numeric` values
// come as stored, not printed; without, XMP values in namespaces exiftool
// does not know come as written (not "1/125" read as the number 0.008).
inline std::optional<QJsonObject> Read(const QString& path, bool numeric = false) {
  QStringList arguments = {"-json", "-G1", "-a"};
  if (numeric)
    arguments << "-n";
  else
    arguments << "-api" << "XMPAutoConv=0";
  arguments << path;
  const QJsonDocument doc = QJsonDocument::fromJson(Run(arguments));
  if (!doc.isArray() || doc.array().isEmpty()) return std::nullopt;
  return doc.array().first().toObject();
}

// A value as text, however the JSON gives it: exiftool writes numbers and
// XMP's True and False unquoted.
inline QString Text(const QJsonValue& value) {
  if (value.isBool()) return value.toBool() ? "True" : "False";
  if (value.isDouble()) return QString::number(value.toDouble());
  return value.toString();
}

// The bytes of a binary tag ("ThumbnailImage").
inline QByteArray Binary(const QString& path, const QString& tag) { return Run({"-b", "-" + tag, path}); }

}  // namespace ExifTool
