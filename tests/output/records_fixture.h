#pragma once
// Records for the writers' tests, made from JSON text exactly as a (possibly
// hand-edited) document would hold them.

#include <QByteArray>
#include <QColor>
#include <QString>
#include <memory>
#include <vector>

#include "store/records.h"

namespace kestrova::testing {

class RecordsFixture {
public:
    // Each parses `json` (an object) and keeps it alive as long as the fixture.
    Member member(const QString& json);
    Department department(const QString& json);
    Event event(const QString& json);
    Minutes minutes(const QString& json);
    Settings settings(const QString& json);

private:
    const Json* keep(const QString& json);
    std::vector<std::shared_ptr<Json>> kept_;
};

// JSON text for a string value (quotes and escapes added), for paths in fixtures.
QString json_string(const QString& s);

// Source files for the writers: `bytes` written at `path`, or a picture of one colour.
// Each returns `path`; a failure to write fails the test.
QString write_file(const QString& path, const QByteArray& bytes);
QString write_image(const QString& path, int width, int height, const QColor& colour);

}  // namespace kestrova::testing
