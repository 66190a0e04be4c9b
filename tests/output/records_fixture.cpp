/*
 * Makes store records and source files for the writers' tests: the record makers parse JSON text,
 * hold the parsed document in the fixture and give the record a raw pointer to it, so a record
 * must not outlive its fixture.
 */
#include "records_fixture.h"

#include <QFile>
#include <QImage>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

namespace kestrova::testing {

const Json* RecordsFixture::keep(const QString& json) {
    // The document on the heap keeps its address when the vector grows, so earlier pointers stay
    // good; malformed text throws from parse before anything is stored.
    kept_.push_back(std::make_shared<Json>(Json::parse(json.toStdString())));
    return kept_.back().get();
}

Member RecordsFixture::member(const QString& json) { return Member(keep(json)); }
Department RecordsFixture::department(const QString& json) { return Department(keep(json)); }
Event RecordsFixture::event(const QString& json) { return Event(keep(json)); }
Minutes RecordsFixture::minutes(const QString& json) { return Minutes(keep(json)); }
Settings RecordsFixture::settings(const QString& json) { return Settings(keep(json)); }

QString json_string(const QString& s) { return QString::fromStdString(Json(s.toStdString()).dump()); }

QString write_file(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    // A short write counts as a failure too.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size()) << path.toStdString();
    return path;
}

QString write_image(const QString& path, int width, int height, const QColor& colour) {
    QImage img(width, height, QImage::Format_RGB32);
    img.fill(colour);
    EXPECT_TRUE(img.save(path)) << path.toStdString();
    return path;
}

}  // namespace kestrova::testing
