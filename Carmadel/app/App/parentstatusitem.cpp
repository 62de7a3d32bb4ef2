/*
 * Copies the parent console's request count and device list into a status snapshot, leaving its
 * other fields as they were.
 */
#include "parentstatusitem.h"

#include "Parent/parentcontroller.h"

namespace ParentStatusItem {

void read(const ParentController &parent, StatusMenuSnapshot &snapshot)
{
    snapshot.requestCount = int(parent.requests().size());
    // Cleared first, so filling the same snapshot again leaves no device twice.
    snapshot.devices.clear();
    for (const FamilyDevice &device : parent.devices())
        snapshot.devices.append({device.name, device.liveOnline, device.lockState});
}

} // namespace ParentStatusItem
