#include "frames/widgets/shortcuts.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QShortcut>

#include "frames/screen_host.h"
#include "platform/desktop.h"
#include "store/data_manager.h"

namespace kestrova::shortcuts {

QShortcut* on_screen(QWidget* screen, const QKeySequence& keys, std::function<void()> action) {
    auto* s = new QShortcut(keys, screen);
    // The whole window while the screen is in view (a hidden screen's shortcuts do
    // not match): also from the sidebar, where the focus is after choosing it.
    s->setContext(Qt::WindowShortcut);
    QObject::connect(s, &QShortcut::activated, screen, std::move(action));
    return s;
}

void on_rows(QAbstractItemView* view, std::function<void()> open, std::function<void()> remove) {
    // Keys taken from the view itself rather than shortcuts, so they act whenever
    // the view has the keys, as its own arrow keys do.
    class RowKeys : public QObject {
    public:
        RowKeys(QAbstractItemView* v, std::function<void()> o, std::function<void()> r)
            : QObject(v), open_(std::move(o)), remove_(std::move(r)) {}
        bool eventFilter(QObject* watched, QEvent* e) override {
            if (e->type() != QEvent::KeyPress) return QObject::eventFilter(watched, e);
            const auto* k = static_cast<QKeyEvent*>(e);
            if (k->modifiers() & ~Qt::KeypadModifier) return false;
            // Enter on the keypad and Return on the main block do the same.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && open_) {
                open_();
                return true;
            }
            if (k->key() == Qt::Key_Delete && remove_) {
                remove_();
                return true;
            }
            return false;
        }

    private:
        std::function<void()> open_, remove_;
    };
    view->installEventFilter(new RowKeys(view, std::move(open), std::move(remove)));
}

void save_now(QWidget* parent, DataManager& dm, ScreenHost& host) {
    bool saved = false;
    {
        SaveErrorBoxHold hold(host);  // the box below is the one box for this failure
        saved = dm.save();
    }
    if (saved) {
        platform::show_info(parent, QStringLiteral("完了"), QStringLiteral("データを保存しました"));
    } else {
        platform::show_error(parent, QStringLiteral("エラー"), QStringLiteral("保存に失敗しました"));
    }
}

}  // namespace kestrova::shortcuts
