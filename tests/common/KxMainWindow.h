#pragma once
// Test support for widget tests: the real main window started on the
// working directory of the stored settings, in "local" mode, without the
// connect dialog.
#include "ui/main.h"

#include <memory>

namespace KxTest {

inline std::unique_ptr<TfrmMain> StartLocalWindow(const QString& domain)
{
    auto w = std::make_unique<TfrmMain>();
    TfrmMain::TStartOptions o;
    o.Preset = true;
    o.Address = QStringLiteral("local");
    o.Domain = domain;
    w->SetStartOptions(o);
    w->show();
    w->FormActivate();
    return w;
}

} // namespace KxTest
