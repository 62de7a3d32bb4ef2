#pragma once

#include "Mascot/mirukdelivery.h"
#include "Mascot/mirukoverlay.h"
#include "Platform/fake/fakeaudioinput.h"
#include "Platform/fake/fakemotionpreference.h"
#include "Platform/fake/fakenotifier.h"
#include "Platform/fake/fakesettings.h"
#include "Platform/fake/fakewindowshape.h"
#include "Platform/fake/virtualtime.h"

// The mascot's world in virtual time: the overlay on the offscreen screen and
// the delivery channels, all fakes but the overlay itself.
struct MirukHarness
{
    explicit MirukHarness(QStringList imageLocations = MirukPicture::standardLocations())
        : overlay(time, time, motion, windowShape, std::move(imageLocations))
    {
    }

    ~MirukHarness()
    {
        overlay.finish();
        Platform::VirtualTime::settle();
    }

    Platform::VirtualTime time;
    Platform::FakeMotionPreference motion;
    Platform::FakeAudioInput audio;
    Platform::FakeNotifier notifier;
    Platform::FakeSettings settings;
    Platform::FakeWindowShape windowShape;
    MirukOverlay overlay;
    MirukDelivery delivery{audio, &overlay, notifier};
};
