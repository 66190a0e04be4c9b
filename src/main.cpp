// Kestrova: the entry point.
#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>

#include "startup.h"
#include "version.h"

namespace {

// Printed to stdout for --help and to stderr after a rejected command line. The options in main
// carry no descriptions, so a new option has to be described here by hand.
const char* const kHelp =
    "使い方: kestrova [オプション]\n"
    "学校PTAの記録（会員、専門部、イベント、出欠、議事録）を管理します。\n"
    "\n"
    "オプション:\n"
    "  --data-dir フォルダ  このフォルダの記録を開きます（記録はフォルダ内の data に置かれます）\n"
    "  --version            版を表示して終わります\n"
    "  -h, --help           この説明を表示して終わります\n";

}  // namespace

int main(int argc, char** argv) {
    // The command line is read before any window exists, so that --help and
    // --version work without a display.
    QStringList args;
    // Starts at 0 because parse() takes the first element as the program name; from 1, the first
    // option would be skipped.
    for (int i = 0; i < argc; ++i) args << QString::fromLocal8Bit(argv[i]);
    QCommandLineParser parser;
    const QCommandLineOption data_dir(QStringLiteral("data-dir"), QString(), QStringLiteral("folder"));
    const QCommandLineOption version(QStringLiteral("version"));
    const QCommandLineOption help(QStringList{QStringLiteral("h"), QStringLiteral("help")});
    parser.addOptions({data_dir, version, help});
    // parse() accepts stray words, so they are rejected separately.
    if (!parser.parse(args) || !parser.positionalArguments().isEmpty()) {
        // Stands when neither case below applies, as for "kestrova --data-dir" with no folder
        // after it.
        QString why = QStringLiteral("--data-dir にはフォルダを指定してください");
        if (!parser.unknownOptionNames().isEmpty())
            why = QStringLiteral("知らないオプションです: ") + parser.unknownOptionNames().join(QStringLiteral(", "));
        else if (!parser.positionalArguments().isEmpty())
            why = QStringLiteral("余分な引数です: ") + parser.positionalArguments().join(QLatin1Char(' '));
        std::fprintf(stderr, "kestrova: %s\n%s", qPrintable(why), kHelp);
        return 2;
    }
    // Tested before --version, so "-h --version" prints only the help.
    if (parser.isSet(help)) {
        std::fputs(kHelp, stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("Kestrova %s\n", kestrova::version());
        return 0;
    }

    QApplication app(argc, argv);
    app.setApplicationName(QStringLiteral("Kestrova"));
    app.setApplicationVersion(QString::fromLatin1(kestrova::version()));
    kestrova::set_light_look(app);
    kestrova::load_japanese_translations(app);
    // Without --data-dir the value passed is an empty string; the result becomes the exit code.
    return kestrova::run_application(app, QString(), parser.value(data_dir));
}
