#pragma once

#include "app/window/device_list_box.h"
#include "app/window/tform1.h"
#include "fake_backend.h"
#include "qt_test_app.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tz::test {

// Feeds one report to the fake device at `path`, claimed by the window, and returns once the window's data
// handler has handled it: its reader has read one more report and every report it read has been handed over.
inline void DeliverToWindow(FakeBackend& backend, app::TForm1& form, const std::string& path,
                            std::vector<std::uint8_t> report) {
    device::HidDevice* device = nullptr;
    for (int i = 0; i < form.ListBox1->count(); ++i) {
        if (auto* d = form.ListBox1->deviceAt(i); d && d->Info().path == path) {
            device = d;
        }
    }
    ASSERT_NE(device, nullptr) << path << " is not claimed by the window";
    const std::uint64_t readBefore = device->ReportsRead();
    backend.feed(path, std::move(report));
    ASSERT_TRUE(processEventsUntil(
        [&] { return device->ReportsRead() > readBefore && device->ReportsHandedOver() == device->ReportsRead(); }));
}

}  // namespace tz::test
