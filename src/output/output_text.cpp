/*
 * Builds a file name of at most 255 UTF-8 bytes by shortening the stem and keeping the tail whole.
 */
#include "output/output_text.h"

#include <QTextBoundaryFinder>

namespace kestrova::output_text {

QString fit_file_name(const QString& stem, const QString& tail) {
    constexpr qsizetype kMaxBytes = 255;
    const qsizetype room = kMaxBytes - tail.toUtf8().size();
    if (stem.toUtf8().size() <= room) return stem + tail;
    QTextBoundaryFinder bf(QTextBoundaryFinder::Grapheme, stem);
    qsizetype end = 0, bytes = 0;
    // With the 13-byte tail "_20250405.pdf" the room is 242 bytes, so a stem of three-byte kanji
    // keeps 80.
    for (qsizetype p = bf.toNextBoundary(); p > 0; p = bf.toNextBoundary()) {
        const qsizetype n = stem.mid(end, p - end).toUtf8().size();
        if (bytes + n > room) break;
        bytes += n;
        end = p;
    }
    return stem.left(end) + tail;
}

}  // namespace kestrova::output_text
