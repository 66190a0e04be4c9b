#include "frames/widgets/look.h"

#include "output/output_result.h"
#include "platform/desktop.h"

#include <QApplication>
#include <QBoxLayout>
#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QShortcut>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <vector>

#include "frames/theme.h"
#include "frames/widgets/elided_text.h"
#include "store/vocabulary.h"

namespace kestrova::look {

QPushButton* button(QWidget* parent, const QString& text, const QString& object_name, QSize size, ButtonKind kind,
                    int font_px) {
    auto* b = new QPushButton(text, parent);
    b->setObjectName(object_name);
    b->setFixedSize(size);
    b->setFont(theme::font(font_px));
    if (kind == ButtonKind::Secondary) {
        theme::style_secondary_button(b);
    } else {
        theme::style_primary_button(b);
    }
    no_default(b);
    return b;
}

void no_default(QPushButton* b) {
    b->setAutoDefault(false);
    b->setDefault(false);
}

QFrame* panel(QWidget* parent, const QString& object_name, const char* colour, int radius) {
    auto* f = new QFrame(parent);
    f->setObjectName(object_name);
    f->setStyleSheet(QStringLiteral("QFrame#%1 { background-color: %2; border-radius: %3px; }")
                         .arg(object_name, theme::css(colour))
                         .arg(radius));
    return f;
}

QHBoxLayout* header_row(QWidget* parent, const QString& text, QLabel** title) {
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    QLabel* l = theme::label(parent, text, 20, true);
    row->addWidget(l);
    row->addStretch(1);
    if (title) *title = l;
    return row;
}

namespace {

// Keeps a table's columns within its view: at their given widths while there is
// room, scaled down together (never below the minimum) when the view is narrower,
// so the smallest window shows every column without a horizontal scroll bar.
class ColumnFitter : public QObject {
public:
    ColumnFitter(QTreeView* view, std::vector<int> widths, int min_section)
        : QObject(view), view_(view), widths_(std::move(widths)), min_(min_section) {
        view->viewport()->installEventFilter(this);
    }

    void fit() {
        if (widths_.empty()) return;
        int total = 0;
        for (int w : widths_) total += w;
        const int room = view_->viewport()->width();
        if (room <= 0) return;
        const double scale = total > room ? double(room) / total : 1.0;
        std::vector<int> fitted;
        int sum = 0;
        for (int w : widths_) {
            fitted.push_back(std::max(min_, int(w * scale)));
            sum += fitted.back();
        }
        // Columns held at their minimum push the sum over: take it back from the others.
        for (size_t i = fitted.size(); i-- > 0 && sum > room;) {
            const int take = std::min(sum - room, fitted[i] - min_);
            if (take > 0) {
                fitted[i] -= take;
                sum -= take;
            }
        }
        // The last column is set too: stretched, it never goes below the width it
        // was last given, and it stretches over whatever room is left.
        QHeaderView* head = view_->header();
        for (size_t i = 0; i < fitted.size(); ++i) head->resizeSection(int(i), fitted[i]);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Resize) fit();
        return false;
    }

private:
    QTreeView* view_;
    std::vector<int> widths_;
    int min_;
};

}  // namespace

void setup_table(QTreeView* view, std::initializer_list<int> widths, int min_section, bool single) {
    view->setRootIsDecorated(false);
    view->setItemsExpandable(false);
    view->setUniformRowHeights(true);
    view->setSortingEnabled(false);
    view->setSelectionMode(single ? QAbstractItemView::SingleSelection : QAbstractItemView::ExtendedSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setFont(theme::table_font());
    QHeaderView* head = view->header();
    head->setFont(theme::font(11, true));
    head->setSectionsMovable(false);
    head->setMinimumSectionSize(min_section);
    head->setStretchLastSection(true);
    int i = 0;
    for (int w : widths) head->resizeSection(i++, w);
    (new ColumnFitter(view, widths, min_section))->fit();
    elide_rows(view);
}

DialogButtons dialog_buttons(QDialog* dialog, QBoxLayout* into, int side_margin) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(side_margin, 0, side_margin, 0);
    row->setSpacing(10);
    row->addStretch(1);
    DialogButtons b{};
    b.cancel = button(dialog, QStringLiteral("キャンセル"), QStringLiteral("cancel_button"), QSize(110, 32),
                      ButtonKind::Secondary);
    QObject::connect(b.cancel, &QPushButton::clicked, dialog, &QDialog::close);
    row->addWidget(b.cancel);
    b.save = button(dialog, QStringLiteral("保存"), QStringLiteral("save_button"), QSize(110, 32));
    row->addWidget(b.save);
    // Ctrl+S in a dialog is its 保存: the same checks, the same closing.
    auto* save_keys = new QShortcut(QKeySequence::Save, dialog);
    QObject::connect(save_keys, &QShortcut::activated, b.save, &QPushButton::click);
    into->addLayout(row);
    return b;
}

void return_saves(QDialog* dialog, QPushButton* save) {
    // Sees the keys the focused widget left unused (a line edit, a combo box, a
    // spin box, a check box pass Return on), before QDialog would look for a
    // default button: the dialog's buttons have none, so that a Return typed in a
    // field never presses 削除 or ＋ 追加.
    class ReturnKeys : public QObject {
    public:
        ReturnKeys(QDialog* d, QPushButton* s) : QObject(d), save_(s) {}
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() != QEvent::KeyPress) return false;
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->key() != Qt::Key_Return && k->key() != Qt::Key_Enter) return false;
            if (k->modifiers() & ~Qt::KeypadModifier) return false;
            QWidget* focus = QApplication::focusWidget();
            // A push button is pressed; a check box is a field like the others.
            if (focus && focus != save_ && (qobject_cast<QPushButton*>(focus) || qobject_cast<QToolButton*>(focus))) {
                auto* other = static_cast<QAbstractButton*>(focus);
                if (other->isEnabled()) other->animateClick();
                return true;
            }
            if (qobject_cast<QTextEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus)) return true;
            if (save_ && save_->isEnabled() && save_->isVisible()) save_->click();
            return true;
        }

    private:
        QPointer<QPushButton> save_;
    };
    dialog->installEventFilter(new ReturnKeys(dialog, save));
}

void show_pdf_failure(QWidget* parent, const OutputResult& r) {
    switch (r.status) {
    case OutputResult::Status::done:
    case OutputResult::Status::cancelled:
        return;
    case OutputResult::Status::no_pdf_library:
        platform::show_error(parent, QStringLiteral("エラー"),
                             r.error.isEmpty() ? QStringLiteral("PDF出力にはPDFを作成するライブラリが必要です。\n"
                                                                "インストールの状態を確認してください。")
                                               : r.error);
        return;
    case OutputResult::Status::failed:
        platform::show_error(parent, QStringLiteral("エラー"), QStringLiteral("PDF出力エラー:\n") + r.error);
        return;
    }
}

QString status_color(const QString& status) {
    if (status == STATUS_PRESENT) return QString::fromLatin1(theme::GREEN);
    if (status == STATUS_ABSENT) return QString::fromLatin1(theme::RED);
    if (status == STATUS_PROXY) return QString::fromLatin1(theme::ORANGE);
    // Grey of the unanswered state: "#95A5A6" read at 2.6:1 with white.
    if (status == STATUS_NONE) return QStringLiteral("#627172");
    return {};
}

QColor status_row_color(const QString& status) {
    if (status == STATUS_PRESENT) return QColor(0xD5, 0xF5, 0xE3);
    if (status == STATUS_ABSENT) return QColor(0xFA, 0xDB, 0xD8);
    if (status == STATUS_PROXY) return QColor(0xFA, 0xE5, 0xD3);
    return {};
}

}  // namespace kestrova::look
