// A form built from the text controls, for screenshots under Xvfb.
//
//   text_controls_demo --screenshot FILE   shows the form with the text
//                                          controls' context menu open and
//                                          saves a PNG of the screen
//   text_controls_demo --spelling --screenshot FILE
//                                          the message area's context menu on
//                                          a misspelled word instead
#include <QApplication>
#include <QCommandLineParser>
#include <QContextMenuEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

#include "core/prefs/CorePreferences.h"
#include "platform/core/values/EnvironmentTrust.h"
#include "platform/gui/MenuBarBRX.h"
#include "tests/fixtures/ScreenWhenReady.h"
#include "ui/controls/ComboBoxUndo.h"
#include "ui/controls/TextAreaUndo.h"
#include "ui/controls/TextContextMenuBRX.h"
#include "ui/controls/TextFieldUndo.h"
#include "ui/web/HTMLViewerBRX.h"
#include "ui/window/WindowBRX.h"

namespace {

// Fills a support form with sample text in a document window and, when asked, takes a picture of
// the screen with a context menu open over it. main builds the menu bar, lays out the controls,
// sets their text, shows the window and then queues up to two waits before the event loop starts.
// The first wait opens a menu once the window is on screen, and the second takes the picture once
// a menu is visible, so the picture depends on the first having done its part. Without the
// screenshot option no wait is queued and the form simply stays up.
void buildMenuBar(MenuBarBRX& bar)
{
    QMenu* edit = bar.AddMenu(QStringLiteral("EditMenu"), QStringLiteral("&Edit"));
    bar.AddItem(edit, QStringLiteral("EditUndo"), QStringLiteral("&Undo"), QStringLiteral("Cmd+Z"));
    bar.AddSeparator(edit, QStringLiteral("EditDivider1"));
    bar.AddItem(edit, QStringLiteral("EditCut"), QStringLiteral("Cu&t"), QStringLiteral("Cmd+X"), true);
    bar.AddItem(edit, QStringLiteral("EditCopy"), QStringLiteral("&Copy"), QStringLiteral("Cmd+C"), true);
    bar.AddItem(edit, QStringLiteral("EditPaste"), QStringLiteral("&Paste"), QStringLiteral("Cmd+V"), true);
    bar.AddItem(edit, QStringLiteral("EditClear"), QStringLiteral("Clear"), QString(), false);
    bar.AddItem(edit, QStringLiteral("EditSelectAll"), QStringLiteral("Select &All"), QStringLiteral("Cmd+A"), true);
    bar.AddSeparator(edit, QStringLiteral("EditDivider2"));
    // AddSubmenu hands back the nested menu, and the two entries after it go into that menu rather
    // than into edit.
    QMenu* speech = bar.AddSubmenu(edit, QStringLiteral("SpeechMenu"), QStringLiteral("Speech"));
    bar.AddItem(speech, QStringLiteral("SpeechStartSpeaking"), QStringLiteral("Start Speaking"));
    bar.AddItem(speech, QStringLiteral("SpeechStopSpeaking"), QStringLiteral("Stop Speaking"));
}

QLabel* plainLabel(const QString& text, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // A QLabel otherwise guesses whether its text is rich text; fixing the format shows any markup
    // in a caption literally.
    label->setTextFormat(Qt::PlainText);
    return label;
}

}  // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    // The screenshots name the resources folder in the environment, also as root.
    EnvironmentTrust::TrustForTesting(true);
    QCommandLineParser parser;
    parser.addHelpOption();
    // The third argument names a value, so this option needs a file after it, while --spelling
    // below is a bare switch.
    QCommandLineOption screenshot(QStringLiteral("screenshot"), QStringLiteral("Save a PNG of the screen."),
                                  QStringLiteral("file"));
    parser.addOption(screenshot);
    QCommandLineOption spelling(QStringLiteral("spelling"), QStringLiteral("Open the menu on a misspelled word."));
    parser.addOption(spelling);
    // Ends the program here on --help or an unknown option, before any window exists.
    parser.process(app);
    CorePreferences::HasInitialized() = true;

    // Lives on the stack of main and so outlasts the event loop that uses its menus.
    MenuBarBRX bar;
    buildMenuBar(bar);

    auto* w = new WindowBRX(WindowBRX::DocumentWindow);
    w->setWindowTitle(QStringLiteral("Contact Support"));
    w->setMenuBar(bar.CreateMenuBarWidget(w));
    auto* content = new QWidget(w);
    auto* outer = new QVBoxLayout(content);
    outer->setContentsMargins(20, 16, 20, 16);
    outer->setSpacing(10);
    // Has no parent yet; addLayout further down hands it to the outer layout.
    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignRight);
    auto* name = new TextFieldUndo(content);
    auto* email = new TextFieldUndo(content);
    auto* subject = new TextFieldUndo(content);
    auto* product = new ComboBoxUndo(content);
    for (const char* row : {"Purgelane 1.0", "Purgelane 0.9"}) product->AddRowWithTagBRX(QLatin1String(row), QString());
    auto* message = new TextAreaUndo(content);
    message->setMinimumHeight(90);
    // The spelling picture needs this on, as its menu is opened on a word that is misspelled on
    // purpose.
    message->SetSpellCheck(true);
    form->addRow(plainLabel(QStringLiteral("Your Name:"), content), name);
    form->addRow(plainLabel(QStringLiteral("E-mail Address:"), content), email);
    form->addRow(plainLabel(QStringLiteral("Subject:"), content), subject);
    form->addRow(plainLabel(QStringLiteral("Product:"), content), product);
    form->addRow(plainLabel(QStringLiteral("Message:"), content), message);
    outer->addLayout(form);
    outer->addWidget(plainLabel(QStringLiteral("What's new:"), content));
    auto* notes = new HTMLViewerBRX(content);
    notes->setMinimumHeight(110);
    // The stretch of 1 gives the notes the spare height when the window grows.
    outer->addWidget(notes, 1);
    auto* buttons = new QHBoxLayout();
    // The stretch in front pushes both buttons to the right edge.
    buttons->addStretch(1);
    buttons->addWidget(new QPushButton(QStringLiteral("Cancel"), content));
    auto* send = new QPushButton(QStringLiteral("Send"), content);
    send->setDefault(true);
    buttons->addWidget(send);
    outer->addLayout(buttons);
    w->setCentralWidget(content);

    name->setText(QStringLiteral("Dana Example"));
    email->setText(QStringLiteral("dana@example.org"));
    subject->setText(QStringLiteral("Leftovers of a removed application"));
    product->SetText(QStringLiteral("Purgelane 1.0"));
    // The spelling branch searches this text for "foldr", so the two must change together.
    message->SetText(QStringLiteral("The Leftovers pane lists a cache foldr twice.\nSteps: scan, then sort by size."));
    notes->LoadTemporaryPageBRX(
        QStringLiteral("<html><body style=\"font-family: sans-serif\"><h3>Version 1.0</h3><ul>"
                       "<li>Finds the leftovers of removed applications in ten places.</li>"
                       "<li>Secure erase with one or seven passes.</li></ul>"
                       "<p><a href=\"https://www.brellix.example/purgelane/notes\">Full release notes</a></p>"
                       "</body></html>"));
    // Comes after the sample text is set, as an earlier call could not cover the changes made by
    // the lines above.
    w->ResetUndo();
    w->resize(560, 560);
    w->move(60, 40);
    w->Show(true);

    const auto windowUp = [w] { return fixtures::OnScreen(w); };
    // --spelling alone opens no menu, because both branches also ask for --screenshot.
    if (parser.isSet(screenshot) && parser.isSet(spelling)) {
        fixtures::WhenReady(
            windowUp,
            [message] {
                message->setFocus(Qt::OtherFocusReason);
                // A right click on the misspelled word, its menu shown below the line
                // so that the word's underline stays in the picture.
                QTextCursor at(message->document());
                // Puts the cursor inside the word: "foldr" starts at 33, so the position is 35,
                // between the "o" and the "l". Were the word missing, indexOf would give -1 and
                // the cursor would land at 1, in "The".
                at.setPosition(static_cast<int>(message->Text().indexOf(QStringLiteral("foldr")) + 2));
                const QRect word = message->cursorRect(at);
                const QPoint menuAt = message->viewport()->mapToGlobal(QPoint(word.left(), word.bottom() + 6));
                // The two points differ on purpose: the first, in viewport coordinates, tells
                // which word was clicked, and the second, in screen coordinates, is where the menu
                // goes.
                QContextMenuEvent click(QContextMenuEvent::Mouse, word.center(), menuAt);
                QApplication::sendEvent(message->viewport(), &click);
            },
            "the form");
    } else if (parser.isSet(screenshot)) {
        fixtures::WhenReady(
            windowUp,
            [subject] {
                subject->setFocus(Qt::OtherFocusReason);
                // Selects "Leftovers" and the space after it, 10 of the 34 characters.
                subject->setSelection(0, 10);
                // The context menu the text controls share, as a right click shows it.
                auto* menu = new QMenu(subject);
                // Filled in by hand to agree with the selection just made: some text is selected,
                // but not the whole field.
                TextContextMenuBRX::MenuState state;
                state.hasSelection = true;
                state.textEmpty = false;
                state.partlySelected = true;
                TextContextMenuBRX::PopulateBase(menu, state);
                // popup returns at once, where exec would hold this callback until the menu
                // closed.
                menu->popup(subject->mapToGlobal(QPoint(120, subject->height())));
            },
            "the form");
    }
    if (parser.isSet(screenshot)) {
        // The context menu open in front of the form.
        fixtures::ShootWhenReady(parser.value(screenshot), [] {
            // Until a menu is among the visible windows this answers false, which keeps the form
            // from being photographed without it.
            for (QWidget* window : fixtures::VisibleWindows())
                if (qobject_cast<QMenu*>(window)) return true;
            return false;
        });
    }
    return app.exec();
}
