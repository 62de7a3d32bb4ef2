/*
 * Maps the checked session to a destination: only a valid one opens the parent home, and being
 * offline is not taken for being signed out.
 */
#include "homefromgate.h"

namespace HomeFromGate {

Outcome outcome(SessionState session)
{
    switch (session) {
    case SessionState::valid:
        return Outcome::parentHome;
    case SessionState::offline:
        return Outcome::stayNeedNetwork;
    case SessionState::invalid:
    case SessionState::none:
        break;
    }
    return Outcome::welcome;
}

} // namespace HomeFromGate
