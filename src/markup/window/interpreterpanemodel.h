#pragma once

#include <QObject>
#include <QString>

// What the interpreter pane does, without its widgets: four engine checkboxes that
// act as radio buttons, each bound to its key (the box shows the key; a click
// writes the box's new state to the key before the box's action runs), the chosen
// interpreter and its version line. Alerts go through AlertHelper, so tests script
// them.
class InterpreterPaneModel : public QObject
{
    Q_OBJECT

public:
    enum class Box { Custom, Compiled, Standard, Builtin };

    // The name of the help page about custom interpreters (asked for through
    // HelpRequest).
    static constexpr const char *helpPageName = "CustomPHPInterpreter";
    // Shown in the message field when the interpreter printed no version line.
    static QString cannotCommunicateMessage();

    explicit InterpreterPaneModel(QObject *parent = nullptr);

    static QString keyForBox(Box box);
    bool isBoxOn(Box box) const;
    // The standard-PHP box is only offered on the system generation that had PHP.
    bool isStandardBoxVisible() const;
    // The chosen interpreter; null while none is chosen.
    QString pathToPHPBinary() const { return path_; }
    QString messageText() const { return message_; }
    // Where the open panel starts: the stored interpreter's folder, else /usr/bin.
    QString chooserStartFolder() const;

    // Fills the pane from the settings (run once when the pane is made).
    void setUp();

    // A click on a box: writes its new state, then runs its action.
    void clickBox(Box box, bool on);
    void check_CustomPHP();
    void check_Compiled();
    void check_Standard();
    void check_Builtin();

    // The user picked this file in the open panel.
    void selectPHPBinary(const QString &chosenPath);
    void showPHPInterpreterHelp();

Q_SIGNALS:
    // Boxes, path or message changed: the pane re-reads everything.
    void changed();

private:
    void setBox(Box box, bool on);
    void radioAction(Box clicked);
    void rejectCustom();

    QString path_;
    QString message_;
};
