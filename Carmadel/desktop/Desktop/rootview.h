#pragma once

#include "rules/approute.h"

#include <QDialog>
#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class GuidePill;
class LanguagePill;
class QLabel;

// The content of the main window: the screen the routing chose, the guide
// and language pills at the top right of the onboarding, pairing and sign-in
// screens, the in-window toast line at the bottom, and the parent PIN gate as
// a window-modal sheet while one is asked for. It owns no state beyond what
// it is told; the application binds it to the model.
class RootView : public QWidget
{
    Q_OBJECT

public:
    // The smallest the window lets its content be; every screen is laid out
    // and checked at it.
    static constexpr QSize smallest{820, 580};

    struct Factories
    {
        // Builds the view of a screen; the child and pairing screens share
        // one view. Null shows an empty screen.
        std::function<QWidget *(AppRoute::Screen)> screen;
        // Builds the gate sheet for an intent ("childMenu", "quit", "update");
        // null shows none.
        std::function<QDialog *(const QString &intent, QWidget *parent)> gateSheet;
        // Shows an address in the user's browser.
        std::function<void(const QUrl &)> openUrl;
    };

    // Starts on `screen` in the language choice `language`.
    RootView(Factories factories, AppRoute::Screen screen, const QString &language, QWidget *parent = nullptr);
    ~RootView() override;

    // What the model publishes.
    void setScreen(AppRoute::Screen screen);
    // The child agent waits to be paired (the pills show on its screen then).
    void setChildPairing(bool pairing);
    // The stored language choice; a change builds the content anew.
    void setLanguage(const QString &language);
    void setToastText(const std::optional<QString> &text);
    // The gate intent's name, or nothing to close the sheet.
    void setGate(const std::optional<QString> &intent);

    QWidget *content() const { return m_content; }
    bool pillsShown() const;
    // The toast line shown, if any.
    std::optional<QString> toastShown() const;
    QDialog *gateSheet() const { return m_sheet; }
    GuidePill *guidePill() const { return m_guide; }
    LanguagePill *languagePill() const { return m_languagePill; }

Q_SIGNALS:
    // The user picked a language code, or "system", in the language pill.
    void languagePicked(const QString &choice);
    // The gate sheet was closed by the user or by itself.
    void gateClosed();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildContent();
    void updatePills();
    void placeOverlays();
    void closeSheet();

    Factories m_factories;
    AppRoute::Screen m_screen = AppRoute::Screen::welcome;
    bool m_childPairing = false;
    QString m_language;
    std::optional<QString> m_gate;

    QPointer<QWidget> m_content;
    QWidget *m_pills = nullptr;
    GuidePill *m_guide = nullptr;
    LanguagePill *m_languagePill = nullptr;
    QLabel *m_toast = nullptr;
    QPointer<QDialog> m_sheet;
};
