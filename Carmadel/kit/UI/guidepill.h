#pragma once

#include "pillbutton.h"

#include <QUrl>

#include <functional>

// The top-row link to the web guide in the interface language in force; its
// tooltip is the address it opens.
class GuidePill : public PillButton
{
    Q_OBJECT

public:
    using UrlOpener = std::function<void(const QUrl &)>;

    // `open` shows an address in the user's browser.
    explicit GuidePill(UrlOpener open, QWidget *parent = nullptr);

    // The guide for the interface language in force now.
    static QUrl target();
    // Takes the words of the interface language in force.
    void retranslate();

protected:
    bool event(QEvent *event) override;

private:
    UrlOpener m_open;
};
