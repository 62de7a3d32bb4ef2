#pragma once

#include <QObject>
#include <QPointer>

class QDialog;
class QWidget;

// Shows one sheet at a time over a screen: window-modal, deleted when it
// closes. A second sheet while one is shown is refused and deleted.
class SheetPresenter : public QObject
{
    Q_OBJECT

public:
    explicit SheetPresenter(QObject *parent = nullptr);

    // Opens `sheet` unless another is shown; returns whether it opened.
    bool present(QDialog *sheet);
    // The sheet shown; a closed sheet no longer counts, even before it is
    // deleted.
    QDialog *shown() const { return m_shown; }

Q_SIGNALS:
    // The shown sheet has finished closing, however it closed; sent once the
    // sheet's own handlers of its closing have run.
    void dismissed();

private:
    QPointer<QDialog> m_shown;
};
