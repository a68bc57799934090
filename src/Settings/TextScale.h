#pragma once

#include "Support/Signal.h"

#include <array>
#include <string>

namespace quorvelin {

class UserDefaults;

// The app-wide text-size step: eight factors from 75 % to 200 %, stored under "textScaleIndex".
// Every font size a view sets is its base size times factor(). Observable: `changed` is emitted when
// the step takes a different value. UI thread only.
class TextScale {
public:
    // Reads "textScaleIndex" once: a stored integer (or a number with a whole value) clamped to
    // 0...7; anything else, a boolean or a text among them, gives step 2. Nothing is written back.
    // `defaults` must outlive this object.
    explicit TextScale(UserDefaults& defaults);

    static constexpr int kDefaultIndex = 2;
    static constexpr int kLastIndex = 7;

    int index() const { return m_index; }
    double factor() const;
    // The factor as a whole percentage, "75%" ... "200%".
    std::string label() const;

    void bigger();
    void smaller();
    void reset();

    Signal<> changed;

private:
    // The one place where the step changes and is saved.
    void moveTo(int target);

    static constexpr std::array<double, 8> kSteps{0.75, 0.85, 1.0, 1.15, 1.3, 1.5, 1.75, 2.0};

    UserDefaults& m_defaults;
    int m_index;
};

} // namespace quorvelin
