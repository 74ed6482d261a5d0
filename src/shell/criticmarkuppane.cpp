/*
 * Builds the CriticMarkup preferences pane. After the view is filled from the form, setUp labels
 * it from the Preferences_CriticMarkup-Add strings table and writes the default styles if none is
 * stored. It then shows the stored styles and wires each field and the Reset button to the
 * settings. fieldForKey finds a key's field by the key's position in CriticMarkupStyles::keys(),
 * so that list's order must match the fields array.
 */
#include "shell/criticmarkuppane.h"

#include "markup/criticmarkupstyles.h"
#include "platform/stringstable.h"
#include "platform/userdefaults.h"

#include "ui_criticmarkuppane.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace {
const QString formTable = QStringLiteral("Preferences_CriticMarkup-Add");
} // namespace

CriticMarkupPane::CriticMarkupPane(QObject *parent)
    : CriticMarkupPane(UserDefaults::standard(), parent)
{
}

CriticMarkupPane::CriticMarkupPane(UserDefaults &defaults, QObject *parent)
    : QObject(parent), defaults_(defaults), form_(std::make_unique<Ui::CriticMarkupPane>())
{
    // Owned here until a window embeds it; the destructor deletes it if it lives.
    preferenceView_ = new QWidget;
    form_->setupUi(preferenceView_);
    setUp();
}

CriticMarkupPane::~CriticMarkupPane()
{
    delete preferenceView_.data();
}

QLineEdit *CriticMarkupPane::fieldForKey(const QString &key) const
{
    const QStringList keys = CriticMarkupStyles::keys();
    // Highlight, add, comment, remove: the first key edits the first field, and so on down the
    // list.
    QLineEdit *const fields[] = {form_->textfield_Highlight, form_->textfield_Add,
                                 form_->textfield_Comment, form_->textfield_Remove};
    const qsizetype index = keys.indexOf(key);
    // indexOf gives -1 for a key not in the list, which returns null instead of indexing the
    // array.
    return index < 0 ? nullptr : fields[index];
}

void CriticMarkupPane::setUp()
{
    const auto text = [](const char *key) {
        return StringsTable::text(formTable, QString::fromLatin1(key));
    };
    form_->label_Highlight->setText(text("CRITIC_LABEL_HIGHLIGHT"));
    form_->label_Add->setText(text("CRITIC_LABEL_ADD"));
    form_->label_Comment->setText(text("CRITIC_LABEL_COMMENT"));
    form_->label_Remove->setText(text("CRITIC_LABEL_REMOVE"));
    form_->button_Reset->setText(text("CRITIC_BUTTON_RESET"));

    // Defaults are written only when none of the keys is stored. If even one is set, the others
    // are left as they are and show whatever stringForKey gives for them.
    bool anySet = false;
    for (const QString &key : CriticMarkupStyles::keys())
        anySet = anySet || defaults_.contains(key);
    if (!anySet)
        resetStyles();
    showStyles();

    for (const QString &key : CriticMarkupStyles::keys()) {
        QLineEdit *field = fieldForKey(key);
        // A field writes its text when editing finishes (Return or loss of focus), not on each
        // keystroke; the captured key ties each field to its own setting.
        connect(field, &QLineEdit::editingFinished, this,
                [this, field, key] { defaults_.setString(field->text(), key); });
    }
    connect(form_->button_Reset, &QPushButton::clicked, this, &CriticMarkupPane::resetStyles);
}

void CriticMarkupPane::resetStyles()
{
    for (const QString &key : CriticMarkupStyles::keys())
        defaults_.setString(CriticMarkupStyles::defaultStyle(key), key);
    // The fields are refreshed after writing, because in this pane only showStyles puts setting
    // values into them.
    showStyles();
}

void CriticMarkupPane::showStyles()
{
    for (const QString &key : CriticMarkupStyles::keys())
        fieldForKey(key)->setText(defaults_.stringForKey(key));
}
