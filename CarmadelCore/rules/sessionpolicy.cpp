/*
 * Sorts a refused request by status and server code: a 401 with "TOKEN_EXPIRED" passes both tests,
 * a 403 with it only isConfirmedRevocation(), a bare 401 only rejectsToken().
 */
#include "sessionpolicy.h"

#include <algorithm>

namespace SessionPolicy {

bool isConfirmedRevocation(int status, const std::optional<QString> &code)
{
    if ((status != 401 && status != 403) || !code)
        return false;
    return std::find(confirmedCodes.begin(), confirmedCodes.end(), *code) != confirmedCodes.end();
}

bool rejectsToken(int status, const std::optional<QString> &code)
{
    if (status != 401)
        return false;
    return !code || *code == u"UNAUTHENTICATED" || code->startsWith(u"TOKEN_");
}

} // namespace SessionPolicy
