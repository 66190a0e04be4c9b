// libFuzzer target: any bytes as the data document (see document_exercise.h).
#include <QDir>
#include <QTemporaryDir>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "document_exercise.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 1024 * 1024) return 0;  // far beyond a real document's share of the corpus
    // In memory when the system offers it: a file per input.
    static QTemporaryDir dir(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kestrova-fuzz-XXXXXX")
                                                                     : QDir::tempPath() + QStringLiteral("/kestrova-fuzz-XXXXXX"));
    const QString problem = kestrova::fuzzing::exercise_document(
        dir.path(), QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    if (!problem.isEmpty()) {
        std::fprintf(stderr, "document exercise: %s\n", qPrintable(problem));
        std::abort();
    }
    return 0;
}
