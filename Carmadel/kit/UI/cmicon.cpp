/*
 * Turns names into vector outlines of an icon font's glyphs and fills them in any size and colour.
 * A name is either an icon of the set or a desktop symbol marked with the "sf:" prefix;
 * nameForSymbol() translates between the two. outline() looks in a process-wide cache, then loads
 * the glyph by its code point and scales it to a unit square, so one cached path serves boxes of
 * different sizes. paint() falls back from the wanted picture to a help glyph and at last to a
 * hand-drawn question mark, which needs no icon font.
 */
#include "cmicon.h"

#include <QCoreApplication>
#include <QHash>
#include <QPainter>
#include <QPointer>
#include <QRawFont>
#include <QStandardPaths>

namespace {

const QLatin1StringView symbolPrefix{"sf:"};
const QString iconFontFamily = QStringLiteral("Material Icons");
// The TrueType copy of the icon font that the desktop's package installs
// beside its WOFF2 copies: fontconfig may match the family to a WOFF2 file,
// which FreeType decompresses whole for every face it makes of it.
const QString iconFontFile = QStringLiteral("fonts/truetype/material-design-icons-iconfont/MaterialIcons-Regular.ttf");
// loadOutline() divides this size out again when it scales by the em, so it sets no limit on how
// large an icon may be drawn.
constexpr qreal iconFontPixels = 240;

// Desktop symbol → icon of the set. Several symbols share an icon.
const QHash<QString, QString> &symbolIcons()
{
    // A symbol added here needs its icon in glyphCodes() as well; without a code point the icon is
    // drawn as a fallback.
    static const QHash<QString, QString> table{
        {QStringLiteral("lock"), QStringLiteral("lock")},
        {QStringLiteral("lock.open"), QStringLiteral("lock_open")},
        {QStringLiteral("plus.circle"), QStringLiteral("more_time")},
        {QStringLiteral("minus.circle"), QStringLiteral("remove_circle_outline")},
        {QStringLiteral("paperplane"), QStringLiteral("send")},
        {QStringLiteral("person.2"), QStringLiteral("family_restroom")},
        {QStringLiteral("plus"), QStringLiteral("add_circle_outline")},
        {QStringLiteral("arrow.clockwise"), QStringLiteral("refresh")},
        {QStringLiteral("rectangle.portrait.and.arrow.right"), QStringLiteral("logout")},
        {QStringLiteral("arrow.left.arrow.right"), QStringLiteral("devices")},
        {QStringLiteral("calendar"), QStringLiteral("schedule")},
        {QStringLiteral("clock.arrow.circlepath"), QStringLiteral("checklist")},
        {QStringLiteral("square.grid.2x2"), QStringLiteral("apps")},
        {QStringLiteral("hand.raised"), QStringLiteral("back_hand")},
        {QStringLiteral("shield"), QStringLiteral("shield")},
        {QStringLiteral("house"), QStringLiteral("home")},
        {QStringLiteral("person.crop.circle"), QStringLiteral("person")},
        {QStringLiteral("shield.slash"), QStringLiteral("lock_open")},
        {QStringLiteral("trash"), QStringLiteral("delete_outline")},
        {QStringLiteral("pencil"), QStringLiteral("edit")},
        {QStringLiteral("globe"), QStringLiteral("language")},
        {QStringLiteral("laptopcomputer"), QStringLiteral("laptop")},
        {QStringLiteral("desktopcomputer"), QStringLiteral("desktop_windows")},
        {QStringLiteral("iphone"), QStringLiteral("phone_iphone")},
        {QStringLiteral("tv"), QStringLiteral("tv")},
        {QStringLiteral("smartphone"), QStringLiteral("phone_android")},
        {QStringLiteral("moon.stars.fill"), QStringLiteral("bedtime")},
        {QStringLiteral("sun.max.fill"), QStringLiteral("timer")},
        {QStringLiteral("person.2.fill"), QStringLiteral("family_restroom")},
        {QStringLiteral("figure.child"), QStringLiteral("child_care")},
        {QStringLiteral("checkmark.circle.fill"), QStringLiteral("check_circle")},
        {QStringLiteral("clock"), QStringLiteral("hourglass_empty")},
        {QStringLiteral("plus.circle.add"), QStringLiteral("add_circle_outline")},
        {QStringLiteral("eye"), QStringLiteral("visibility")},
        {QStringLiteral("eye.slash"), QStringLiteral("visibility_off")},
        {QStringLiteral("chevron.left"), QStringLiteral("chevron_left")},
        {QStringLiteral("chevron.right"), QStringLiteral("chevron_right")},
        {QStringLiteral("laptopcomputer.and.iphone"), QStringLiteral("devices")},
        {QStringLiteral("checkmark.circle"), QStringLiteral("check_circle_outline")},
        {QStringLiteral("xmark.circle"), QStringLiteral("highlight_off")},
        {QStringLiteral("exclamationmark.circle.fill"), QStringLiteral("error")},
        {QStringLiteral("key"), QStringLiteral("vpn_key")},
    };
    return table;
}

// The desktop symbols that the screens draw as symbols ("sf:…"), taken from
// the same font because this desktop has no symbol set of its own.
const QHash<QString, QString> &desktopSymbols()
{
    // The keys stand without the "sf:" prefix. "globe" is in both tables: nameForSymbol() turns it
    // into the plain icon, while the name "sf:globe" is resolved here and drawn at the smaller
    // symbol size.
    static const QHash<QString, QString> table{
        {QStringLiteral("questionmark.circle"), QStringLiteral("help_outline")},
        {QStringLiteral("book"), QStringLiteral("menu_book")},
        {QStringLiteral("globe"), QStringLiteral("language")},
        {QStringLiteral("pawprint.fill"), QStringLiteral("pets")},
        {QStringLiteral("pawprint.circle.fill"), QStringLiteral("pets")},
    };
    return table;
}

// Icon name → code point in the icon font.
const QHash<QString, char32_t> &glyphCodes()
{
    // These keys are the only names outline() can load; for any other name the font is not even
    // opened.
    static const QHash<QString, char32_t> table{
        {QStringLiteral("lock"), 0xe897},
        {QStringLiteral("lock_open"), 0xe898},
        {QStringLiteral("delete_outline"), 0xe92e},
        {QStringLiteral("more_time"), 0xea5d},
        {QStringLiteral("edit"), 0xe3c9},
        {QStringLiteral("remove_circle_outline"), 0xe15d},
        {QStringLiteral("language"), 0xe894},
        {QStringLiteral("send"), 0xe163},
        {QStringLiteral("laptop"), 0xe31e},
        {QStringLiteral("family_restroom"), 0xf1a2},
        {QStringLiteral("desktop_windows"), 0xe30c},
        {QStringLiteral("add_circle_outline"), 0xe148},
        {QStringLiteral("phone_iphone"), 0xe325},
        {QStringLiteral("refresh"), 0xe5d5},
        {QStringLiteral("tv"), 0xe333},
        {QStringLiteral("logout"), 0xe9ba},
        {QStringLiteral("phone_android"), 0xe324},
        {QStringLiteral("devices"), 0xe1b1},
        {QStringLiteral("bedtime"), 0xef44},
        {QStringLiteral("schedule"), 0xe8b5},
        {QStringLiteral("timer"), 0xe425},
        {QStringLiteral("checklist"), 0xe6b1},
        {QStringLiteral("apps"), 0xe5c3},
        {QStringLiteral("child_care"), 0xeb41},
        {QStringLiteral("back_hand"), 0xe764},
        {QStringLiteral("check_circle"), 0xe86c},
        {QStringLiteral("shield"), 0xe9e0},
        {QStringLiteral("hourglass_empty"), 0xe88b},
        {QStringLiteral("home"), 0xe88a},
        {QStringLiteral("person"), 0xe7fd},
        {QStringLiteral("pets"), 0xe91d},
        {QStringLiteral("help_outline"), 0xe8fd},
        {QStringLiteral("menu_book"), 0xea19},
        {QStringLiteral("visibility"), 0xe8f4},
        {QStringLiteral("visibility_off"), 0xe8f5},
        {QStringLiteral("chevron_left"), 0xe5cb},
        {QStringLiteral("chevron_right"), 0xe5cc},
        {QStringLiteral("vpn_key"), 0xe0da},
        {QStringLiteral("check_circle_outline"), 0xe92d},
        {QStringLiteral("highlight_off"), 0xe888},
        {QStringLiteral("error"), 0xe000},
    };
    return table;
}

// Keyed by the icon's own name, without a prefix. Only names from glyphCodes() get in, so the
// cache cannot outgrow that table.
QHash<QString, QPainterPath> &outlineCache()
{
    static QHash<QString, QPainterPath> cache;
    return cache;
}

// A face of the icon font, kept until the event loop turns.
class IconFace : public QObject
{
    Q_OBJECT
public:
    using QObject::QObject;
    // Invalid until iconFace() fills it, and still invalid if neither the file nor the family
    // gives a font.
    QRawFont raw;
};

// Making a face reads and parses the font file, a millisecond or more: the
// outlines a screen loads as it is built, or as it is painted, share one.
// It is let go of once the event loop turns, and with the application at
// the latest, so that no font stays open for icons that are all cached.
QRawFont iconFace()
{
    // QPointer turns null when the object is deleted, which tells the next call to open the font
    // again. QRawFont is implicitly shared, so a copy a caller still holds outlives the deletion.
    static QPointer<IconFace> face;
    if (!face) {
        face = new IconFace(QCoreApplication::instance());
        if (const QString file = QStandardPaths::locate(QStandardPaths::GenericDataLocation, iconFontFile);
            !file.isEmpty())
            face->raw = QRawFont(file, iconFontPixels);
        // Reached both when the file was not found and when it was found but could not be loaded.
        if (!face->raw.isValid()) {
            QFont font(iconFontFamily);
            font.setPixelSize(iconFontPixels);
            face->raw = QRawFont::fromFont(font);
        }
        // Posted once per face, as it is made; calls before the deletion runs find the same face
        // through the pointer.
        face->deleteLater();
    }
    return face->raw;
}

std::optional<QPainterPath> loadOutline(const QString &name)
{
    const auto code = glyphCodes().constFind(name);
    if (code == glyphCodes().cend())
        return std::nullopt;
    const QRawFont raw = iconFace();
    // Font matching may hand back a substitute of another family, whose glyph at this code point
    // could be a different picture, so the family name is checked as well as the character.
    if (!raw.isValid() || raw.familyName() != iconFontFamily || !raw.supportsCharacter(*code))
        return std::nullopt;
    const QList<quint32> glyphs = raw.glyphIndexesForString(QString::fromUcs4(&*code, 1));
    // Glyph index 0 is the font's sign for a missing character, not an icon.
    if (glyphs.size() != 1 || glyphs.first() == 0)
        return std::nullopt;
    const QPainterPath path = raw.pathForGlyph(glyphs.first());
    if (path.isEmpty())
        return std::nullopt;
    // The font's em square: the advance wide, ascent above and descent below
    // the baseline.
    const qreal em = raw.ascent() + raw.descent();
    QTransform toUnit;
    // QTransform applies the call made last first: points move down by the ascent, then shrink by
    // the em. With an ascent of 216 and a descent of 24, the top at -216 lands at 0, the baseline
    // at 216 / 240 = 0.9 and the lowest point at 1.
    toUnit.scale(1.0 / em, 1.0 / em);
    toUnit.translate(0, raw.ascent());
    return toUnit.map(path);
}

void fillOutline(QPainter &painter, const QRectF &box, const QPainterPath &outline, const QColor &color)
{
    // Here too the later call acts first: the unit outline grows to the box's size and then moves
    // to its corner. In a 24 pixel box at (10, 10) the point (0.5, 0.5) lands at (22, 22). A box
    // that is not square stretches the icon.
    QTransform place;
    place.translate(box.x(), box.y());
    place.scale(box.width(), box.height());
    painter.fillPath(place.map(outline), color);
}

// Drawn by hand, for a desktop without the icon font.
void paintQuestionMark(QPainter &painter, const QRectF &box, const QColor &color)
{
    const qreal side = qMin(box.width(), box.height());
    // The circle is 0.84 of the shorter side, which leaves room for its stroke: a side of 20 gives
    // a circle of 16.8 with a pen of 1.6, 18.4 in all.
    const QRectF circle(box.center().x() - side * 0.42, box.center().y() - side * 0.42, side * 0.84, side * 0.84);
    painter.setPen(QPen(color, qMax<qreal>(1.0, side * 0.08)));
    painter.setBrush(Qt::NoBrush);
    painter.drawEllipse(circle);
    QFont font = painter.font();
    // A font's pixel size has to be above zero, so a tiny box still asks for 1.
    font.setPixelSize(qMax(1, qRound(side * 0.55)));
    font.setWeight(QFont::DemiBold);
    painter.setFont(font);
    painter.drawText(circle, Qt::AlignCenter, QStringLiteral("?"));
}

QRectF scaledAboutCentre(const QRectF &box, qreal factor)
{
    // A 20 pixel box at 0 with a factor of 0.85 becomes 17 pixels starting at 1.5.
    const QSizeF size = box.size() * factor;
    return {box.center().x() - size.width() / 2, box.center().y() - size.height() / 2, size.width(), size.height()};
}

} // namespace

CmIcon::CmIcon(const QString &name, qreal size, QWidget *parent)
    : QWidget(parent)
    , m_name(name)
    , m_size(size)
{
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

void CmIcon::setName(const QString &name)
{
    // Setting the same name again neither repaints nor signals.
    if (name == m_name)
        return;
    m_name = name;
    update();
    Q_EMIT nameChanged();
}

CmIcon *CmIcon::fromSymbol(const QString &symbol, qreal size, QWidget *parent)
{
    return new CmIcon(nameForSymbol(symbol), size, parent);
}

QString CmIcon::nameForSymbol(const QString &symbol)
{
    const auto icon = symbolIcons().constFind(symbol);
    // "house" becomes "home"; "book" is not in the table and becomes "sf:book", which paint() then
    // draws with the "menu_book" glyph.
    return icon != symbolIcons().cend() ? *icon : symbolPrefix + symbol;
}

std::optional<QPainterPath> CmIcon::outline(const QString &name)
{
    auto &cache = outlineCache();
    if (const auto cached = cache.constFind(name); cached != cache.cend())
        return *cached;
    auto loaded = loadOutline(name);
    // A failure is not stored, so the next call for that name tries the font again.
    if (loaded)
        cache.insert(name, *loaded);
    return loaded;
}

QStringList CmIcon::symbols()
{
    QStringList result = symbolIcons().keys() + desktopSymbols().keys();
    result.sort();
    // A symbol may stand in both tables, as "globe" does, but is listed once.
    result.removeDuplicates();
    return result;
}

bool CmIcon::drawsFallback(const QString &name)
{
    // These tests mirror the choices paint() makes and have to change along with them. Asking is
    // not free of effects: an outline that loads here stays in the cache.
    if (!name.startsWith(symbolPrefix))
        return !outline(name);
    const QString drawn = desktopSymbols().value(name.mid(symbolPrefix.size()));
    // value() gives an empty string for a symbol the table lacks.
    return drawn.isEmpty() || !outline(drawn);
}

bool CmIcon::isCached(const QString &name)
{
    // Only looks, without loading. A name with the "sf:" prefix is not found even after it was
    // drawn, since its outline is stored under the icon's name.
    return outlineCache().contains(name);
}

void CmIcon::paint(QPainter &painter, const QRectF &box, const QString &name, const QColor &color)
{
    // The painter belongs to the caller, so both ways out of this method must reach a restore().
    painter.save();
    painter.setRenderHint(QPainter::Antialiasing);
    if (!name.startsWith(symbolPrefix)) {
        if (const auto icon = outline(name)) {
            fillOutline(painter, box, *icon, color);
            painter.restore();
            return;
        }
    }
    // A desktop symbol, or an icon that failed to load: a symbol at 0.85 of
    // the box.
    const QString symbol
        = name.startsWith(symbolPrefix) ? name.mid(symbolPrefix.size()) : QStringLiteral("questionmark.circle");
    const QRectF symbolBox = scaledAboutCentre(box, 0.85);
    const QString drawn = desktopSymbols().value(symbol);
    const auto symbolOutline = drawn.isEmpty() ? std::nullopt : outline(drawn);
    // For "sf:pawprint.fill" the first choice is the "pets" glyph, then "help_outline", and the
    // hand-drawn mark only when neither loads. A plain icon that failed enters here as
    // "questionmark.circle", which leads to the same help glyph.
    const auto fallback = symbolOutline ? symbolOutline : outline(QStringLiteral("help_outline"));
    if (fallback)
        fillOutline(painter, symbolBox, *fallback, color);
    else
        paintQuestionMark(painter, symbolBox, color);
    painter.restore();
}

void CmIcon::setColor(const QColor &color)
{
    // Once set, this colour replaces the palette's foreground, which paintEvent() uses otherwise.
    m_color = color;
    update();
}

QSize CmIcon::sizeHint() const
{
    // Rounded up so that a fractional size is not cut off: 18.5 asks for 19 pixels.
    const int side = qCeil(m_size);
    return {side, side};
}

void CmIcon::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // The box keeps the exact size and is centred, so a widget larger than the icon leaves even
    // margins around it instead of stretching it.
    const QRectF box((width() - m_size) / 2, (height() - m_size) / 2, m_size, m_size);
    paint(painter, box, m_name, m_color.value_or(palette().color(foregroundRole())));
}

#include "cmicon.moc"
