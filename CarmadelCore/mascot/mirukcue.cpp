#include "mirukcue.h"

#include "texts/mactext.h"

#include <algorithm>

namespace {

// The minutes left, rounded up, at least 1.
qint64 minutesLeft(qint64 secondsLeft)
{
    const qint64 seconds = std::max<qint64>(secondsLeft, 0);
    return std::max<qint64>(1, seconds / 60 + (seconds % 60 != 0 ? 1 : 0));
}

// The four kinds of reminder, by milestone.
enum class Kind { breakNow, oneMinute, fewMinutes, later };

Kind kindOf(int milestone)
{
    if (milestone == 0)
        return Kind::breakNow;
    if (milestone == 1)
        return Kind::oneMinute;
    if (milestone >= 2 && milestone <= 5)
        return Kind::fewMinutes;
    return Kind::later;
}

QStringList sequenceOf(Kind kind)
{
    switch (kind) {
    case Kind::breakNow:
        return {u"peek"_qs, u"wave"_qs, u"goodbye"_qs};
    case Kind::oneMinute:
        return {u"peek"_qs, u"sleepy"_qs, u"idle"_qs, u"goodbye"_qs};
    case Kind::fewMinutes:
        return {u"peek"_qs, u"wave"_qs, u"idle"_qs, u"goodbye"_qs};
    case Kind::later:
        break;
    }
    return {u"peek"_qs, u"reminder"_qs, u"idle"_qs, u"goodbye"_qs};
}

// The suffix of the text keys "miruk.t…" and "miruk.m…".
QString textSuffix(Kind kind)
{
    switch (kind) {
    case Kind::breakNow:
        return u"0"_qs;
    case Kind::oneMinute:
        return u"1"_qs;
    case Kind::fewMinutes:
        return u"5"_qs;
    case Kind::later:
        break;
    }
    return u"10"_qs;
}

} // namespace

MirukCue MirukCue::make(int milestone, qint64 secondsLeft)
{
    const Kind kind = kindOf(milestone);
    const QString n = QString::number(minutesLeft(secondsLeft));
    switch (kind) {
    case Kind::breakNow:
        return {milestone, u"Đến giờ nghỉ rồi!"_qs, u"Miruk chào con, hẹn gặp lại sau nhé."_qs, sequenceOf(kind)};
    case Kind::oneMinute:
        return {milestone, u"Còn 1 phút nữa là nghỉ"_qs, u"Con chuẩn bị chào tạm biệt trò chơi và video nhé."_qs,
                sequenceOf(kind)};
    case Kind::fewMinutes:
        return {milestone, u"Còn "_qs + n + u" phút nữa thôi!"_qs,
                u"Miruk vẫy tay nhắc con lưu lại bài đang làm nhé."_qs, sequenceOf(kind)};
    case Kind::later:
        break;
    }
    return {milestone, u"Còn "_qs + n + u" phút nữa nhé!"_qs, u"Con chơi nốt rồi mình chuẩn bị nghỉ nha."_qs,
            sequenceOf(kind)};
}

MirukCue MirukCue::macLocalized(int milestone, qint64 secondsLeft)
{
    return macLocalized(milestone, secondsLeft, DesktopLang::current());
}

MirukCue MirukCue::macLocalized(int milestone, qint64 secondsLeft, DesktopLang lang)
{
    const Kind kind = kindOf(milestone);
    const QString suffix = textSuffix(kind);
    const MacText::Args minutes{{u"a"_qs, QString::number(minutesLeft(secondsLeft))}};
    return {milestone, MacText::t(u"miruk.t"_qs + suffix, minutes, lang), MacText::t(u"miruk.m"_qs + suffix, {}, lang),
            sequenceOf(kind)};
}
