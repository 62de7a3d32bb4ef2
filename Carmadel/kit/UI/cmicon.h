#pragma once

#include <QColor>
#include <QPainterPath>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <optional>

class QPainter;

// An icon of the application's own set, drawn in the foreground colour of its
// surroundings like a template image. Icons are named ("lock_open"); a name
// that begins with "sf:" names a desktop symbol ("sf:globe"). The set is
// drawn from the Material Design icon font. An icon that cannot be drawn
// shows a question mark in a circle instead.
class CmIcon : public QWidget
{
    Q_OBJECT
    // What the layout check reads to find fallback pictures.
    Q_PROPERTY(QString iconName READ name NOTIFY nameChanged)

public:
    CmIcon(const QString &name, qreal size, QWidget *parent = nullptr);
    // The icon for a desktop symbol name ("lock.open"), through nameForSymbol().
    static CmIcon *fromSymbol(const QString &symbol, qreal size, QWidget *parent = nullptr);

    // The icon name for a desktop symbol: its own icon when the set has one,
    // else "sf:" followed by the symbol.
    static QString nameForSymbol(const QString &symbol);

    // The outline of an icon of the set, scaled into the unit square, or
    // nothing when the set cannot draw it (unknown name, font or glyph
    // missing). Outlines that loaded are kept for the life of the process;
    // a failed one is looked up again next time.
    static std::optional<QPainterPath> outline(const QString &name);
    static bool isCached(const QString &name);
    // Every desktop symbol name the screens may ask for: those with an icon of
    // the set and those drawn as desktop symbols.
    static QStringList symbols();
    // Whether `name` (an icon name or "sf:" and a symbol) draws the question
    // mark instead of its own picture.
    static bool drawsFallback(const QString &name);

    // Draws the icon `name` into the square `box` in `color`: an icon of the
    // set fills the square; a symbol is drawn at 0.85 of it; anything that
    // cannot be drawn shows the question-mark fallback.
    static void paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color);

    QString name() const { return m_name; }
    void setName(const QString &name);
    // The colour is the widget's foreground colour unless set here.
    void setColor(const QColor &color);

    QSize sizeHint() const override;

Q_SIGNALS:
    void nameChanged();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QString m_name;
    qreal m_size;
    std::optional<QColor> m_color;
};
