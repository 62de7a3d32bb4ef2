/*
 * Sends real key and mouse events to the parent's forms, sheets and confirmations, and checks
 * where the keyboard starts, where Tab leads and what Return does. The windows are shown with an
 * attribute that keeps them off the screen, and answers come from a fake console that records each
 * call. Tables of factories build one window at a time, so each case opens, is tested and is
 * deleted before the next. Work that finishes later is awaited by draining the event loop inside
 * `QTest::qWaitFor`.
 */
#include "consolefakes.h"
#include "screentesting.h"

#include "ParentViews/devicedetailview.h"
#include "ParentViews/loginview.h"
#include "ParentViews/parenthomeview.h"
#include "ParentViews/parentsheets.h"
#include "ParentViews/registersheet.h"
#include "Platform/fake/virtualtime.h"
#include "UI/card.h"
#include "UI/confirmation.h"
#include "UI/textfield.h"
#include "UI/textprompt.h"
#include "app/kit/keyboardwalk.h"
#include "support/eventloop.h"
#include "support/scopedguards.h"

#include <QApplication>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

using namespace ScreenTesting;

namespace {

// `sheet` shown the way a parent meets it.
void present(QDialog *sheet)
{
    // The attribute has to be set before `show()`, or a real window would appear. `show()` returns
    // at once, unlike `exec()`, so the test stays in control, and draining lets the sheet's queued
    // work run.
    sheet->setAttribute(Qt::WA_DontShowOnScreen);
    sheet->show();
    drainEvents();
}

// The confirmation that `ask` opened under `root`.
ConfirmationDialog *openedConfirmation(QWidget &root)
{
    // The dialog may open only when queued events run, so they are drained before the search. The
    // search is by type and gives the first match or null: an earlier confirmation has to be
    // deleted first, and callers check the result.
    drainEvents();
    return root.findChild<ConfirmationDialog *>();
}

// The fields a person can type in now, in the Tab key's order.
QList<QLineEdit *> shownFields(QWidget &window)
{
    QList<QLineEdit *> fields;
    // The focus chain is a ring, so the walk ends when it is back at the window. Visibility is
    // asked relative to the window, which leaves out fields on steps not shown now; disabled
    // fields are skipped as well. `isAncestorOf` drops widgets that belong to another window.
    for (QWidget *next = window.nextInFocusChain(); next && next != &window; next = next->nextInFocusChain()) {
        auto *field = qobject_cast<QLineEdit *>(next);
        if (field && field->isVisibleTo(&window) && field->isEnabled() && window.isAncestorOf(field))
            fields.append(field);
    }
    return fields;
}

} // namespace

// Each form opens with the keyboard in its first field, and Return in its
// last field, once the form is filled in, does what its main button does.
TEST(SheetKeyboard, EachFormOpensInItsFirstFieldAndReturnPressesItsMainButton)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    FakeConsole console;
    FakeApp app;
    QWidget host;

    // One row per form. The factory runs only when the form's turn comes. `typed` needs exactly
    // one text per shown field, because its length is also what the test waits for. The console is
    // shared by all rows, so `acted` must look for something that only its own form causes.
    const struct
    {
        const char *name;
        std::function<QWidget *()> make;
        QStringList typed; // into the fields, in order
        std::function<bool()> acted;
    } forms[] = {
        {"sign-in",
         [&] { return new LoginView(console, app, time); },
         {u"mom@example.com"_qs, u"secret"_qs},
         [&] {
             return console.logins == QList<QStringList>{{u"mom@example.com"_qs, u"secret"_qs}};
         }},
        {"registration",
         [&] { return new RegisterSheet(console, time, &host); },
         {u"Nguyen"_qs, u"Mom"_qs, u"mom@example.com"_qs, u"longsecret"_qs, u"longsecret"_qs},
         [&] { return console.registrations.size() == 1; }},
        {"add device, code step",
         [&] {
             // The sheet does not open on its code step, so the test moves it there before it is
             // shown.
             auto *sheet = new AddDeviceSheet(console, &host);
             sheet->model().choosePairing();
             return sheet;
         },
         {u"482913"_qs, u"Bo's laptop"_qs},
         [&] { return console.calls.contains(u"pair:482913:Bo's laptop"_qs); }},
        {"parent PIN",
         [&] { return new UserPinSheet(console, QString(), false, &host); },
         {u"1234"_qs, u"5678"_qs, u"5678"_qs},
         [&] { return console.calls.contains(u"save:1234:5678"_qs); }},
    };
    for (const auto &form : forms) {
        // The pointer clears itself if the form is deleted along the way, which keeps the `delete`
        // at the end harmless. That `delete` is needed for the sign-in view, which has no parent
        // to own it.
        const QPointer<QWidget> window = form.make();
        window->setAttribute(Qt::WA_DontShowOnScreen);
        window->show();
        // The PIN sheet shows its fields once the PIN's status is read.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                drainEvents();
                return shownFields(*window).size() == form.typed.size();
            },
            waitMs))
            << form.name;
        // Read again after the wait, since fields may have been shown while it ran.
        const QList<QLineEdit *> fields = shownFields(*window);
        // `focusWidget()` is the window's own note of which child has the focus, so the check does
        // not depend on the window being active.
        EXPECT_EQ(window->focusWidget(), fields.first()) << form.name;
        for (qsizetype i = 0; i < fields.size(); ++i)
            QTest::keyClicks(fields[i], form.typed[i]);
        // Filling in the form must not submit it. Without this check, the wait below could pass
        // for a reason other than the Return key.
        EXPECT_FALSE(form.acted()) << form.name;
        QTest::keyClick(fields.last(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                drainEvents();
                return form.acted();
            },
            waitMs))
            << form.name;
        delete window.data();
    }
}

// The form is inert while a sign-in runs, and the keyboard leaves it; a
// refused sign-in gives it back to the password with its text selected, so
// that the parent types the right one over it.
TEST(SheetKeyboard, ARefusedSignInGivesThePasswordBackSelected)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    FakeConsole console;
    FakeApp app;
    LoginView login(console, app, time);
    showOffscreen(login, {900, 650});
    // Keyboard focus belongs to the active window, and a window that never reaches the screen is
    // not activated by a window system.
    QApplication::setActiveWindow(&login);
    drainEvents();
    QTest::keyClicks(login.emailField(), u"mom@example.com"_qs);
    QTest::keyClicks(login.passwordField(), u"wrong"_qs);
    // The hold goes on before Return, so the sign-in is recorded but stays unanswered while the
    // inert form is checked.
    console.hold.held = true;
    QTest::keyClick(login.passwordField(), Qt::Key_Return);
    ASSERT_EQ(console.logins.size(), 1);
    EXPECT_FALSE(login.passwordField()->isEnabled());
    EXPECT_NE(login.focusWidget(), login.passwordField());

    // The refusal's message is in place before the held answer is let go, so it is already there
    // when the form reacts.
    console.setBanner(u"Wrong email or password."_qs);
    console.hold.release();
    drainEvents();
    EXPECT_EQ(login.focusWidget(), login.passwordField());
    EXPECT_EQ(login.passwordField()->selectedText(), u"wrong"_qs);
    QTest::keyClicks(login.passwordField(), u"right"_qs);
    // Because the old text was selected, typing replaces it. A field that only got its focus back
    // would not read plain "right" here.
    EXPECT_EQ(login.passwordField()->text(), u"right"_qs);
}

// Each sheet is a dialog of its window that keeps its size, and Tab reaches
// every control of it.
TEST(SheetKeyboard, EachSheetAndPromptIsAFixedDialogWhoseControlsTabReaches)
{
    ScopedLangEnvironment language{u"en"_qs};
    Platform::VirtualTime time;
    FakeConsole console;
    // One session and one rule are supplied so that the sheets listing them have rows, and the Tab
    // walk covers the rows' controls too.
    SignedInSession phone;
    phone.id = u"s_phone"_qs;
    phone.deviceName = u"Mom's phone"_qs;
    console.sessions = {phone};
    console.policy.rules = {{u"r1"_qs, u"Night"_qs, u"21:00"_qs, u"06:30"_qs, {1, 2}, true}};
    QWidget host;

    const struct
    {
        const char *name;
        std::function<QDialog *()> make;
    } sheets[] = {
        {"add device", [&] { return new AddDeviceSheet(console, &host); }},
        {"add device, code step",
         [&] {
             auto *sheet = new AddDeviceSheet(console, &host);
             sheet->model().choosePairing();
             return sheet;
         }},
        {"registration", [&] { return new RegisterSheet(console, time, &host); }},
        {"schedule", [&] { return new ScheduleEditorSheet(console, sampleDevice(u"d"_qs, u"Bo"_qs), &host); }},
        {"signed-in devices", [&] { return new SignedInDevicesSheet(console, &host); }},
        {"parent PIN", [&] { return new UserPinSheet(console, QString(), false, &host); }},
        {"rename prompt",
         [&] {
             auto *prompt = new TextPrompt(u"Rename"_qs, u"Body"_qs, u"Name"_qs, &host);
             prompt->setButtonTexts(u"Save"_qs, u"Cancel"_qs);
             return prompt;
         }},
        {"confirmation",
         [&] {
             return new ConfirmationDialog({u"Remove?"_qs, u"Body"_qs, u"Remove"_qs, u"Cancel"_qs},
                                           ActionButton::Role::destructive, &host);
         }},
        {"update prompt",
         [&] {
             return new AnswerSheet(u"Carmadel 2"_qs, u"Notes"_qs, {u"Update"_qs, u"Skip"_qs, u"Later"_qs}, &host);
         }},
    };
    for (const auto &sheet : sheets) {
        const QPointer<QDialog> dialog = sheet.make();
        present(dialog);
        // What the sheet loads (sessions, rules, the PIN's status) is shown.
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                drainEvents();
                // More than one control is the sign that the content has arrived. Walking earlier
                // could pass on a sheet that is still nearly empty.
                return KeyboardWalk::controls(*dialog).size() > 1;
            },
            waitMs))
            << sheet.name;
        KeyboardWalk::expectReachable(*dialog, sheet.name);
        // In Qt a size is fixed when the minimum and maximum are equal. The flags are masked to
        // the two buttons that would offer another size, and neither may be set.
        EXPECT_EQ(dialog->minimumSize(), dialog->maximumSize()) << sheet.name;
        EXPECT_EQ(dialog->windowFlags() & (Qt::WindowMaximizeButtonHint | Qt::WindowMinimizeButtonHint),
                  Qt::WindowFlags())
            << sheet.name;
        // Deleted here so that the host does not gather the dialogs of earlier rows.
        delete dialog.data();
    }
}

TEST(SheetKeyboard, ADestructiveConfirmationOpensOnCancelAndEnterCancels)
{
    ScopedLangEnvironment language{u"en"_qs};
    FakeConsole console;
    FakeApp app;
    console.setDevices({sampleDevice(u"dev_a"_qs, u"Bo"_qs)});

    ParentHomeView home(console, app);
    showOffscreen(home, {1100, 750});
    DeviceDetailView device(console, app, sampleDevice(u"dev_a"_qs, u"Bo"_qs));
    showOffscreen(device, {900, 900});

    // `acted` tells whether the dangerous step went ahead. For the sign-out any call on the app
    // counts; for the device it is the delete call with the id of the sample device.
    const struct
    {
        const char *name;
        QWidget &root;
        QString opener;
        std::function<bool()> acted;
    } cases[] = {
        {"sign-out", home, u"Sign out"_qs, [&] { return !app.calls.isEmpty(); }},
        {"remove a device", device, u"Remove"_qs, [&] { return console.calls.contains(u"delete:dev_a"_qs); }},
    };
    for (const auto &c : cases) {
        // Qt reports the main Return key and the keypad's Enter as different keys, and Space
        // presses the focused button. Each gets a newly opened dialog.
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Enter, Qt::Key_Space}) {
            click(findWithText<QAbstractButton>(&c.root, c.opener));
            const QPointer<ConfirmationDialog> confirm = openedConfirmation(c.root);
            ASSERT_NE(confirm, nullptr) << c.name;
            EXPECT_EQ(confirm->focusWidget(), confirm->cancelButton()) << c.name;
            // Opened with the mouse, it still rings where the keyboard starts.
            EXPECT_TRUE(showsFocusRing(*confirm->cancelButton())) << c.name;
            EXPECT_EQ(confirm->actionButton()->role(), ActionButton::Role::destructive) << c.name;
            QTest::keyClick(confirm->focusWidget(), key);
            drainEvents();
            // A closed dialog may be deleted or merely hidden; either counts as dismissed.
            EXPECT_TRUE(confirm.isNull() || !confirm->isVisible()) << c.name;
            EXPECT_FALSE(c.acted()) << c.name << " answered with key " << key;
            // Clears away a dialog that was only hidden, which `openedConfirmation` would
            // otherwise find again in the next round.
            delete confirm.data();
        }
        // The action stays one deliberate step away: Tab, then Enter.
        click(findWithText<QAbstractButton>(&c.root, c.opener));
        const QPointer<ConfirmationDialog> confirm = openedConfirmation(c.root);
        ASSERT_NE(confirm, nullptr) << c.name;
        QTest::keyClick(confirm->focusWidget(), Qt::Key_Tab);
        // Has to hold before Return is sent, or the key would press another button and the wait
        // below would run to its limit.
        ASSERT_EQ(confirm->focusWidget(), confirm->actionButton()) << c.name;
        QTest::keyClick(confirm->focusWidget(), Qt::Key_Return);
        ASSERT_TRUE(QTest::qWaitFor(
            [&] {
                drainEvents();
                return c.acted();
            },
            waitMs))
            << c.name;
    }
}
