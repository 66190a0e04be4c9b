#pragma once
// One run of the loader over arbitrary bytes, shared by the fuzzer and the
// regression test of what it found.

#include <QByteArray>
#include <QString>

namespace kestrova::fuzzing {

// Writes `bytes` as the data document below `base`, loads it, reads every record
// through every getter, saves to memory, loads what was saved and checks that it
// is the same document, then advances the school year on it and saves again.
// Returns what was inconsistent, or an empty text. Leaves `base` empty.
QString exercise_document(const QString& base, const QByteArray& bytes);

}  // namespace kestrova::fuzzing
