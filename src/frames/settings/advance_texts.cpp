/*
 * Composes the wording of the advance from values the caller has already worked out, and changes
 * no records. The confirmation and the report grow piece by piece, with a section for leaving
 * families only when there are some; the note and the second-run warning are single templates.
 * Long name lists are cut short and end with the number left out.
 */
#include "frames/settings/advance_texts.h"

#include "store/data_manager.h"
#include "store/member_store.h"

namespace kestrova {

namespace {
constexpr int kNamesAsked = 5;
// Ten names keep the completion box well inside an 800 px high screen.
constexpr int kNamesReported = 10;

// The settings page where the copies are listed.
const QString kRestoreSection = QStringLiteral("「バックアップと復元」");
}  // namespace

QString advance_settings_note() {
    return QStringLiteral("年度更新を行うと以下が自動実行されます：\n"
                          "  • 全児童の学年を1つ上げる（例: 3年 → 4年）\n"
                          "  • 6年生は卒業としてリストから除外\n"
                          "  • 全員の児童が卒業した保護者は退会扱い（非表示）\n"
                          "  • 役職（PTA会長・PTA副会長・専門部部長など）を一般会員にリセット\n"
                          "  • 所属専門部を解除（委員選出で決まった家庭は、その専門部に所属）\n"
                          "    ※ 前年度の役職と所属専門部は、各会員の「役員・委員の履歴」に残ります\n"
                          "\n"
                          "⚠️ 実行前に必ずデータを保存・バックアップしてください。");
}

QString advance_confirmation_text(int current_year, int active_count, const AdvancePreview& preview) {
    QString text = QStringLiteral("【年度更新の確認】\n\n");
    text += QStringLiteral("%1年度 → %2年度\n\n").arg(current_year).arg(current_year + 1);
    text += QStringLiteral("現在の在籍会員数: %1名\n\n").arg(active_count);
    const auto& leaving = preview.last_year;
    if (!leaving.empty()) {
        text += QStringLiteral("🎓 退会予定（末子が6年）: %1名\n").arg(leaving.size());
        for (size_t i = 0; i < leaving.size() && i < size_t(kNamesAsked); ++i) {
            // Both values go into one `arg` call, which fills the places in a single pass: a "%2"
            // inside a parent's name stays as text instead of taking the children.
            text += QStringLiteral("  ・%1（%2）\n")
                        .arg(leaving[i].parent_name(), MemberStore::get_children_display(leaving[i]));
        }
        // With 7 families, five are named and this line says 2 more; with exactly 5 it is left
        // out. The test also keeps the unsigned subtraction from wrapping below zero.
        if (leaving.size() > size_t(kNamesAsked))
            text += QStringLiteral("  …他%1名\n").arg(leaving.size() - size_t(kNamesAsked));
        text += QLatin1Char('\n');
    }
    if (!preview.graduating.empty())
        text += QStringLiteral("⚠️ 来年度退会予定（末子が5年→6年）: %1名\n\n").arg(preview.graduating.size());
    text += QStringLiteral("役職は一般会員に戻り、所属専門部は解除されます（委員選出で決まった家庭は、その専門部に所属）。\n"
                           "前年度の役職と所属専門部は、各会員の「役員・委員の履歴」に残ります。\n\n");
    text += QStringLiteral("年度更新を実行しますか？\n"
                           "（実行前のデータはコピーとして保存され、設定画面の%1から元に戻せます）")
                .arg(kRestoreSection);
    return text;
}

QString advance_second_run_text(const QString& made_at, int current_year) {
    // Each chained `arg` fills the lowest-numbered place still open, so the calls must keep the
    // order %1 to %4. `mid(11, 5)` cuts hours and minutes from the stamp: "2025-04-01T09:30:00"
    // gives "09:30".
    return QStringLiteral("⚠️ 年度更新は本日 %1 にすでに実行されています（現在 %2年度）。\n\n"
                          "もう一度実行すると、全児童の学年がさらに1つ上がり、年度は %3年度 になります。\n"
                          "誤って実行した年度更新を取り消すには、設定画面の%4で"
                          "年度更新前のコピーを復元してください。\n\n"
                          "それでも、もう一度年度更新を実行しますか？")
        .arg(made_at.mid(11, 5))
        .arg(current_year)
        .arg(current_year + 1)
        .arg(kRestoreSection);
}

AdvanceReport advance_completion_report(int advanced_count, const QStringList& retired_names,
                                        const QString& copy_label) {
    AdvanceReport r;
    QString& text = r.text;
    text = QStringLiteral("✅ 年度更新が完了しました\n\n");
    text += QStringLiteral("継続会員: %1名\n").arg(advanced_count);
    text += QStringLiteral("退会処理: %1名\n\n").arg(retired_names.size());
    if (!retired_names.isEmpty()) {
        text += QStringLiteral("退会した会員:\n");
        for (const QString& name : retired_names.mid(0, kNamesReported)) text += QStringLiteral("  ・%1\n").arg(name);
        // With 12 names the text lists ten and says 2 more, while the details list all 12. With
        // ten or fewer the details stay empty, which tells the caller to show the box without
        // them.
        if (retired_names.size() > kNamesReported) {
            text += QStringLiteral("  …他%1名\n（全員の名前は「詳細を表示」で見られます）\n").arg(retired_names.size() - kNamesReported);
            r.details = QStringLiteral("退会した会員（%1名）:\n").arg(retired_names.size());
            for (const QString& name : retired_names) r.details += QStringLiteral("・%1\n").arg(name);
        }
        text += QLatin1Char('\n');
    }
    text += QStringLiteral("実行前のデータはコピー「%1」として保存されています。\n"
                           "元に戻すときは、設定画面の%2でこのコピーを選んでください。")
                .arg(copy_label, kRestoreSection);
    return r;
}

}  // namespace kestrova
