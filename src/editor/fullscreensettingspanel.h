#pragma once

#include <QColor>
#include <QDialog>
#include <QStringList>

#include <functional>

class FullScreenMode;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QSlider;
class QToolButton;
class UserDefaults;

// The floating settings panel of the full-screen mode. Each control shows one
// setting of the mode or of the full-screen editor and writes it when the user
// changes it; then the part it concerns is set up again at once (the text area,
// the background, the clock, or one set-up step of the editor).
class FullScreenSettingsPanel : public QDialog
{
    Q_OBJECT

public:
    FullScreenSettingsPanel(FullScreenMode &mode, UserDefaults &defaults, QWidget *parent);
    ~FullScreenSettingsPanel() override;

    // Shows the panel with the current values, in front.
    void showPanel();
    // Shows the stored values in every control again, writing nothing.
    void refresh();

    // The fixed lists of the pop-ups.
    static QStringList fontSizeItems(); // 8 to 84
    static QStringList spacingItems();  // "0" to "20"
    static QStringList indentItems();   // "0" to "60" in steps of 5
    static QStringList paddingItems();  // " - ", then "2" to "200" in steps of 2

    // Asks for a colour; an invalid colour when cancelled. A colour dialog unless
    // replaced (tests answer in its place).
    using ColourChooser = std::function<QColor(const QColor &current, QWidget *parent)>;

    // A control by its setting's key (the object name of every control), for tests.
    QWidget *control(const QString &settingKey) const;

private:
    QWidget *screenPage();
    QWidget *clockPage();
    QWidget *textPage();
    QWidget *typingPage();

    // Controls bound to a setting; `after` runs once the setting was written.
    QCheckBox *addCheck(QFormLayout *form, const char *textKey, const char *settingKey,
                        std::function<void()> after);
    // A pop-up of `items`; it stores the chosen title as an integer, or as a string
    // when `asText` is set.
    QComboBox *addTitlePopup(QFormLayout *form, const char *textKey, const char *settingKey,
                             const QStringList &items, bool asText, std::function<void()> after);
    // A pop-up whose item i stores values.at(i).
    QComboBox *addValuePopup(QFormLayout *form, const char *textKey, const char *settingKey,
                             const QStringList &titles, const QList<int> &values,
                             std::function<void()> after);
    QToolButton *addColour(QFormLayout *form, const char *textKey, std::function<QColor()> current,
                           std::function<void(QColor)> store);
    QSlider *addSlider(QFormLayout *form, const char *textKey, const char *name, int minimum,
                       int maximum, std::function<int()> current, std::function<void(int)> store);

    FullScreenMode &mode_;
    UserDefaults &defaults_;
    ColourChooser chooseColour_;
    QList<std::function<void()>> refreshers_;
    bool refreshing_ = false;
};
