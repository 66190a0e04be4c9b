#pragma once
// A sample PTA document for screenshots and benchmarks.

#include <QString>
#include <QStringList>

namespace kestrova {

class DataManager;

// Fills an empty store with Japanese members (children in every grade, leaving
// families, one retired member), departments, a month of events around `month`
// (YYYY-MM) with photos and PDFs, attendance and minutes with attachments (one of
// whose files is missing).
// Pictures are drawn into `scratch_dir`, then copied in by the store.
void fill_sample_data(DataManager& dm, const QString& scratch_dir, const QString& month = QStringLiteral("2025-04"));

// Adds 12 departments and `members` members (Japanese names, a third with two
// children) with the given note; returns their ids in order.
QStringList add_large_members(DataManager& dm, int members, const QString& note = QString());

// Adds `members` members and `events` events with attendance, for benchmarks.
void fill_large_data(DataManager& dm, int members, int events);

}  // namespace kestrova
