// The documents kept as fixtures, and the inputs the loader's fuzzer found to
// break it, go once more through what the fuzzer does with each input: load,
// every getter, save, load again as the same document, advance the year.
#include <QDirIterator>

#include "document_exercise.h"
#include "store_fixture.h"

using namespace kestrova;

TEST(FuzzFindings, KeptInputsLoadReadAndSaveAsThemselves) {
    const QByteArray env = qgetenv("KESTROVA_FIXTURES");
    const QDir fixtures(env.isEmpty() ? QStringLiteral(KESTROVA_FIXTURES_DIR) : QString::fromLocal8Bit(env));
    QStringList inputs;
    for (const QString& name : fixtures.entryList({QStringLiteral("*.json")}, QDir::Files)) inputs << fixtures.filePath(name);
    QDirIterator found(fixtures.filePath(QStringLiteral("fuzz")), QDir::Files);
    while (found.hasNext()) inputs << found.next();
    ASSERT_FALSE(inputs.isEmpty());
    QTemporaryDir tmp;
    for (const QString& input : inputs) {
        SCOPED_TRACE(input.toStdString());
        EXPECT_EQ(fuzzing::exercise_document(tmp.path(), kestrova::testing::read_bytes(input)), QString());
    }
}
