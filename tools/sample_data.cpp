/*
 * Builds PTA documents through the stores' own calls: a small varied one for pictures and a large
 * uniform one for timing. Ids returned by one store feed the next, so departments come first, then
 * members, then events with attendance, and minutes last. Each filler holds a DeferredSave from
 * before its first store call until it returns. Pictures and documents are written into a scratch
 * folder and handed to the stores by path.
 */
#include "sample_data.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include "store/data_manager.h"
#include "store/department_store.h"
#include "store/event_store.h"
#include "store/member_store.h"
#include "store/minutes_store.h"
#include "store/settings_store.h"

namespace kestrova {

namespace {

// A landscape drawn at 640 x 480, or stretched to `size` (a panorama).
QString draw_picture(const QString& dir, const QString& name, const QColor& sky, const QColor& ground,
                     QSize size = QSize(640, 480)) {
    // A QImage made from a size starts with undefined pixels. The two rectangles below cover rows
    // 0 to 300 and 300 to 480 of the grid, so no separate fill is needed.
    QImage img(size, QImage::Format_RGB32);
    QPainter p(&img);
    // Each axis is stretched on its own: 1600 x 400 gives factors of 2.5 and about 0.83, so the
    // sun, 100 units across, becomes about 250 x 83 pixels.
    p.scale(size.width() / 640.0, size.height() / 480.0);
    p.fillRect(0, 0, 640, 300, sky);
    p.fillRect(0, 300, 640, 180, ground);
    p.setBrush(QColor("#F1C40F"));
    p.setPen(Qt::NoPen);
    p.drawEllipse(QPoint(520, 90), 50, 50);
    p.setBrush(QColor("#FFFFFF"));
    p.drawRect(160, 200, 220, 140);
    p.end();
    const QString path = QDir(dir).filePath(name);
    // The image format follows the suffix of the name, which is how one function makes both JPEG
    // and PNG samples.
    img.save(path);
    return path;
}

// Returns the path whether or not the file could be opened. The folder must exist already, as
// nothing here creates it.
QString write_file(const QString& dir, const QString& name, const QByteArray& bytes) {
    const QString path = QDir(dir).filePath(name);
    QFile f(path);
    if (f.open(QIODevice::WriteOnly)) f.write(bytes);
    return path;
}

}  // namespace

// screenshots.cpp finds records of this sample by their texts (勅使河原, 通学路, PTA総会 and others), so a
// changed name or title has to be changed there as well.
void fill_sample_data(DataManager& dm, const QString& scratch_dir, const QString& month) {
    // The drawing and writing helpers do not create their folder, so it has to exist before the
    // first of them runs.
    QDir().mkpath(scratch_dir);
    DataManager::DeferredSave once(dm);
    // Names and texts at the length real ones reach, so the screens are seen with them.
    dm.settings().update_settings({QStringLiteral("桜ヶ丘市立桜ヶ丘第一小学校 父母と教師の会（PTA）"),
                                   QStringLiteral("桜ヶ丘市立桜ヶ丘第一小学校（旧 桜ヶ丘村立桜ヶ丘尋常小学校）"),
                                   2025});

    const QString d1 = dm.departments().add_department(QStringLiteral("広報部"), QStringLiteral("広報誌の発行")).id();
    const QString d2 = dm.departments().add_department(QStringLiteral("学年部"), QStringLiteral("学年行事の運営")).id();
    const QString d3 =
        dm.departments().add_department(QStringLiteral("校外指導部"), QStringLiteral("登下校の見守り")).id();
    const QString d4 = dm.departments()
                           .add_department(QStringLiteral("校外指導・通学路安全見守り推進委員会"),
                                           QStringLiteral("通学路の点検、見守り当番表の作成、地域との連絡"))
                           .id();

    // One row of the member table. Texts stay UTF-8 literals until the member is added; an empty
    // `dep` means a member without a department.
    struct M {
        const char* parent;
        std::vector<Child> kids;
        const char* position;
        QString dep;
        const char* note;
    };
    // The order matters: rows 0 and 1 become the assignees of each event in the table below, and
    // attendance is dealt out by row number.
    const M members[] = {
        {"山田 花子", {{QStringLiteral("山田 太郎"), QStringLiteral("6年")}}, "PTA会長", d1, "連絡はメールで"},
        {"佐藤 美咲", {{QStringLiteral("佐藤 陽菜"), QStringLiteral("3年")}, {QStringLiteral("佐藤 蓮"), QStringLiteral("1年")}}, "PTA副会長", d2, ""},
        {"鈴木 由美", {{QStringLiteral("鈴木 結衣"), QStringLiteral("5年")}}, "会計", d1, ""},
        {"高橋 直子", {{QStringLiteral("高橋 湊"), QStringLiteral("2年")}}, "専門部部長", d3, "平日午後可"},
        {"田中 恵", {{QStringLiteral("田中 さくら"), QStringLiteral("4年")}, {QStringLiteral("田中 大翔"), QStringLiteral("6年")}}, "専門部副部長", d3, ""},
        {"伊藤 智子", {{QStringLiteral("伊藤 葵"), QStringLiteral("6年")}}, "一般会員", d2, ""},
        {"渡辺 久美子", {{QStringLiteral("渡辺 悠真"), QStringLiteral("1年")}}, "一般会員", QString(), ""},
        {"中村 あゆみ", {{QStringLiteral("中村 凛"), QStringLiteral("2年")}, {QStringLiteral("中村 樹"), QStringLiteral("4年")}, {QStringLiteral("中村 芽依"), QStringLiteral("6年")}}, "一般会員", d1, ""},
        {"小林 真理", {{QStringLiteral("小林 陸"), QStringLiteral("5年")}}, "一般会員", d2, ""},
        {"加藤 ゆかり", {{QStringLiteral("加藤 美月"), QStringLiteral("3年")}}, "一般会員", QString(), ""},
        {"勅使河原 ひかり＝エリザベス", {{QStringLiteral("勅使河原 美咲子"), QStringLiteral("1年")}, {QStringLiteral("勅使河原 龍之介"), QStringLiteral("3年")}, {QStringLiteral("勅使河原 さくらこ"), QStringLiteral("5年")}}, "専門部副部長", d4, "土日のみ連絡可。平日は19時以降に電話でお願いします（緊急時は祖母宅へ）"},
    };
    // A family retired at last year's advance: added and advanced before the others exist.
    const QString retired =
        dm.members()
            .add_member(QStringLiteral("吉田 明美"), {{QStringLiteral("吉田 翔"), QStringLiteral("6年")}},
                        QStringLiteral("一般会員"), d1)
            .id();
    // Run after the loop below, this would also move on the families there whose only child is in
    // 6年, such as 山田 and 伊藤.
    dm.advance_year();
    QStringList ids;
    for (const M& m : members) {
        ids << dm.members()
                   .add_member(QString::fromUtf8(m.parent), m.kids, QString::fromUtf8(m.position), m.dep,
                               QString::fromUtf8(m.note))
                   .id();
    }

    const QString sky = draw_picture(scratch_dir, QStringLiteral("運動会.jpg"), QColor("#87CEEB"), QColor("#7CB342"));
    const QString sea = draw_picture(scratch_dir, QStringLiteral("清掃.png"), QColor("#B3E5FC"), QColor("#A1887F"));
    // A 4:1 panorama of the school grounds.
    const QString wide = draw_picture(scratch_dir, QStringLiteral("校庭パノラマ.jpg"), QColor("#90CAF9"),
                                      QColor("#8BC34A"), QSize(1600, 400));
    // Only a header and a comment line, with no pages: enough for a file that is stored and listed
    // by name.
    const QString pdf = write_file(scratch_dir, QStringLiteral("案内.pdf"), QByteArray("%PDF-1.4\n% sample\n"));
    const QString xlsx = write_file(scratch_dir, QStringLiteral("名簿.xlsx"), QByteArray("sample"));

    struct E {
        const char* day;
        const char* title;
        const char* location;
        const char* description;
    };
    // The day also steers the loop below: the row on the 26th receives the photos and the PDF, and
    // the general meeting on the 12th the attendance.
    const E events[] = {
        {"05", "入学式 受付", "体育館", "新入生の受付と案内"},
        {"12", "PTA総会", "多目的室", "令和7年度 PTA総会\n議案: 活動計画・予算"},
        {"12", "広報部会", "図書室", ""},
        {"12", "広報誌 春号 編集会議", "図書室", "表紙写真の選定"},
        // A crowded day: five events, more than a day cell shows.
        {"12", "役員会 打合せ", "会議室", ""},
        {"12", "学年委員長会議 兼 第1回 PTA運営委員会", "多目的室", ""},
        {"19", "校外清掃", "通学路", "通学路の清掃活動"},
        {"26", "春の運動会 準備", "校庭", "テント設営・ライン引き"},
        {"22", "新年度 交通安全教室・通学路の安全点検と見守りボランティア説明会（保護者・地域の皆様向け）",
         "桜ヶ丘市民センター 2階 大会議室（駐車場は北側の第2駐車場をご利用ください）", "説明会と通学路の点検"},
    };
    QString first_event;
    for (const E& e : events) {
        // Joined as plain text, so `month` must be YYYY-MM and the days two digits: "2025-04" and
        // "05" give "2025-04-05".
        const QString date = month + QLatin1Char('-') + QLatin1String(e.day);
        const Event ev =
            dm.events().add_event(QString::fromUtf8(e.title), date, QString::fromUtf8(e.description), {ids[0], ids[1]},
                                  QString::fromUtf8(e.location), QStringLiteral("準備完了"));
        const QString id = ev.id();
        // Keeps the id of the first row only; the first minutes record is linked to that event.
        if (first_event.isEmpty()) first_event = id;
        // One row alone has this day, so exactly one event of the sample carries photos.
        // screenshots.cpp looks for it by its non-empty photo list.
        if (QLatin1String(e.day) == QLatin1String("26")) {
            dm.events().add_photo_to_event(id, sky, QStringLiteral("テント設営"));
            dm.events().add_photo_to_event(id, sea, QStringLiteral("ライン引き"));
            dm.events().add_pdf_to_event(id, pdf, QStringLiteral("当日の案内"));
        }
        // Five rows share the 12th, so the title decides too; 総会 occurs in just one of those
        // titles.
        if (QLatin1String(e.day) == QLatin1String("12") && QString::fromUtf8(e.title).contains(QStringLiteral("総会"))) {
            const QString statuses[] = {STATUS_PRESENT, STATUS_ABSENT, STATUS_PROXY, STATUS_NONE};
            // The eleven members take the four marks in turn: rows 0, 4 and 8 present, 1, 5 and 9
            // absent, 2, 6 and 10 by proxy, 3 and 7 without a mark.
            for (int i = 0; i < ids.size(); ++i) dm.events().set_attendance(id, ids[i], statuses[i % 4]);
            // The retired member is not in `ids` and is marked apart, so the meeting also holds a
            // mark of someone who has left.
            dm.events().set_attendance(id, retired, STATUS_PRESENT);
        }
    }
    // Events in later months too.
    dm.events().add_event(QStringLiteral("夏祭り"), QStringLiteral("2025-07-20"), QStringLiteral("模擬店"), {},
                          QStringLiteral("校庭"));
    // Fixed dates, which do not follow `month`. March 2024 lies before the April start of a school
    // year, so this event falls in an earlier one than the rest.
    dm.events().add_event(QStringLiteral("前年度 引継ぎ会"), QStringLiteral("2024-03-15"), QString(), {}, QString());

    // The id is made before the record because the attachment folder depends on it. The same id
    // goes to add_minutes below, which ties the record to the files copied here.
    const QString mid = new_identifier();
    const QString folder = dm.minutes().minutes_attachments_dir(mid);
    std::vector<Attachment> atts;
    // Each with the name it was chosen by, as the minutes dialog stores them.
    const auto own = [](const QString& src) { return QFileInfo(src).fileName(); };
    // A copy that fails yields no path, and the attachment is then left out of the list.
    if (auto p = copy_into_folder(pdf, folder)) atts.push_back({*p, QStringLiteral("総会資料"), own(pdf)});
    if (auto p = copy_into_folder(xlsx, folder)) atts.push_back({*p, QStringLiteral("出席者名簿"), own(xlsx)});
    if (auto p = copy_into_folder(sky, folder)) atts.push_back({*p, QString(), own(sky)});
    if (auto p = copy_into_folder(sea, folder)) atts.push_back({*p, QStringLiteral("会場の様子"), own(sea)});
    if (auto p = copy_into_folder(wide, folder)) atts.push_back({*p, QStringLiteral("校庭の全景"), own(wide)});
    // A file that was deleted from the folder by hand: listed, but gone.
    if (auto p = copy_into_folder(sea, folder)) {
        // Deletes the copy in the record's folder; the picture in the scratch folder stays.
        QFile::remove(*p);
        atts.push_back({*p, QStringLiteral("削除済みの写真"), own(sea)});
    }
    dm.minutes().add_minutes(QStringLiteral("第1回 PTA総会 議事録"), month + QStringLiteral("-12"),
                             QStringLiteral("1. 開会の挨拶\n2. 令和7年度 活動計画（承認）\n3. 予算案（承認）\n4. 閉会"),
                             first_event, atts, mid);
    dm.minutes().add_minutes(QStringLiteral("広報部会 議事録"), month + QStringLiteral("-12"),
                             QStringLiteral("広報誌 春号の担当を決定"));
    dm.minutes().add_minutes(QStringLiteral("前年度 最終役員会"), QStringLiteral("2024-03-15"),
                             QStringLiteral("引継ぎ事項の確認"));
}

// Everything follows from the index, so the same count gives the same members in each run.
QStringList add_large_members(DataManager& dm, int members, const QString& note) {
    // fill_large_data already holds one of these when it calls here, so the two nest.
    DataManager::DeferredSave once(dm);
    const QString family[] = {QStringLiteral("山田"), QStringLiteral("佐藤"), QStringLiteral("鈴木"),
                              QStringLiteral("高橋"), QStringLiteral("田中"), QStringLiteral("伊藤"),
                              QStringLiteral("渡辺"), QStringLiteral("中村"), QStringLiteral("小林"),
                              QStringLiteral("加藤"), QStringLiteral("あべ"), QStringLiteral("イノウエ")};
    // The same six offices whatever POSITIONS grows to, so that the large document stays as measured.
    const QString offices[] = {QStringLiteral("PTA会長"),  QStringLiteral("PTA副会長"),    QStringLiteral("会計"),
                               QStringLiteral("専門部部長"), QStringLiteral("専門部副部長"), QStringLiteral("一般会員")};
    QStringList deps;
    for (int i = 0; i < 12; ++i) deps << dm.departments().add_department(QStringLiteral("部会%1").arg(i + 1)).id();
    QStringList ids;
    for (int i = 0; i < members; ++i) {
        std::vector<Child> kids{{family[i % 12] + QStringLiteral(" 子%1").arg(i), GRADES[i % 6]}};
        // For i = 3 the first child is 高橋 子3 with GRADES[3], and the second 小林 弟 with GRADES[5].
        if (i % 3 == 0) kids.push_back({family[(i + 5) % 12] + QStringLiteral(" 弟"), GRADES[(i + 2) % 6]});
        ids << dm.members()
                   .add_member(family[i % 12] + QStringLiteral(" 保護者%1").arg(i), kids, offices[i % 6],
                               deps[i % 12], note)
                   .id();
    }
    return ids;
}

void fill_large_data(DataManager& dm, int members, int events) {
    DataManager::DeferredSave once(dm);
    const QStringList ids = add_large_members(dm, members);
    for (int e = 0; e < events; ++e) {
        // Days stop at 28, so the date exists in each month: e = 13 gives month 2 and day 14,
        // "2025-02-14".
        const QString date = QStringLiteral("2025-%1-%2").arg(e % 12 + 1, 2, 10, QLatin1Char('0')).arg(e % 28 + 1, 2, 10, QLatin1Char('0'));
        const QString id =
            dm.events()
                .add_event(QStringLiteral("行事 %1").arg(e), date, QStringLiteral("説明"), {}, QStringLiteral("体育館"))
                .id();
        // Only the first 20 events get attendance, and in them every second member: 0, 4, 8 are
        // absent, 2, 6, 10 present, and odd rows have no mark.
        if (e < 20) {
            for (int i = 0; i < ids.size(); i += 2)
                dm.events().set_attendance(id, ids[i], i % 4 ? STATUS_PRESENT : STATUS_ABSENT);
        }
    }
}

}  // namespace kestrova
