#pragma once
// Colours: straight (not premultiplied) red, green, blue and alpha in 0..1.
//
// The named system colours have fixed values for each appearance, so that a
// drawing is the same on every run and every machine:
//
// | colour                      | light                | dark                 |
// |-----------------------------|----------------------|----------------------|
// | windowBackground            | 236,236,236          | 50,50,50             |
// | controlBackground           | 255,255,255          | 30,30,30             |
// | label                       | 0,0,0 @ 0.85         | 255,255,255 @ 0.85   |
// | secondaryLabel              | 0,0,0 @ 0.5          | 255,255,255 @ 0.55   |
// | headerText                  | 0,0,0 @ 0.85         | 255,255,255 @ 0.85   |
// | selectedContentBackground   | 0,99,225             | 0,88,208             |
// | selectedText                | 255,255,255          | 255,255,255          |
// | selectedMenuItem            | 0,99,225             | 0,88,208             |
// | separator                   | 0,0,0 @ 0.1          | 255,255,255 @ 0.1    |
// | titleBar (active)           | 222,222,222          | 56,57,60             |
// | titleBar (inactive)         | 242,242,242          | 43,45,48             |
// | systemRed                   | 255,95,87            | 255,95,87            |
// | systemYellow                | 254,188,46           | 254,188,46           |
// | systemGreen                 | 40,200,64            | 40,200,64            |
// | darkGray                    | 85,85,85             | 85,85,85             |
// | lightGray                   | 170,170,170          | 170,170,170          |
// | gray                        | 128,128,128          | 128,128,128          |
//
// (0..255 per channel, "@ a" for an alpha below 1.)

#include <cstdint>
#include <string>

namespace kit {

enum class Appearance { light, dark };

struct Color {
    double red = 0;
    double green = 0;
    double blue = 0;
    double alpha = 0;

    constexpr Color() = default;
    constexpr Color(double r, double g, double b, double a = 1) : red(r), green(g), blue(b), alpha(a) {}

    // From 0..255 components.
    static constexpr Color rgb255(int r, int g, int b, double a = 1) { return {r / 255.0, g / 255.0, b / 255.0, a}; }
    static constexpr Color withWhite(double w, double a = 1) { return {w, w, w, a}; }

    constexpr Color withAlpha(double a) const { return {red, green, blue, a}; }

    // The premultiplied ARGB32 pixel of this colour (as kit::Bitmap holds it).
    std::uint32_t premultipliedPixel() const;
    // The straight colour of a premultiplied ARGB32 pixel.
    static Color fromPixel(std::uint32_t argb);

    // Text form for logs and test messages: "rgba(222, 222, 222, 1)".
    std::string description() const;

    friend bool operator==(const Color&, const Color&) = default;

    // Plain colours.
    static constexpr Color clear() { return {0, 0, 0, 0}; }
    static constexpr Color black() { return {0, 0, 0, 1}; }
    static constexpr Color white() { return {1, 1, 1, 1}; }
    static constexpr Color darkGray() { return rgb255(85, 85, 85); }
    static constexpr Color lightGray() { return rgb255(170, 170, 170); }
    static constexpr Color gray() { return rgb255(128, 128, 128); }

    // System colours (table above).
    static constexpr Color systemRed() { return rgb255(255, 95, 87); }
    static constexpr Color systemYellow() { return rgb255(254, 188, 46); }
    static constexpr Color systemGreen() { return rgb255(40, 200, 64); }
    static constexpr Color windowBackground(Appearance a = Appearance::light) {
        return a == Appearance::dark ? rgb255(50, 50, 50) : rgb255(236, 236, 236);
    }
    static constexpr Color controlBackground(Appearance a = Appearance::light) {
        return a == Appearance::dark ? rgb255(30, 30, 30) : rgb255(255, 255, 255);
    }
    // The colour of body text (text views): black, or white on dark.
    static constexpr Color text(Appearance a = Appearance::light) { return a == Appearance::dark ? white() : black(); }
    static constexpr Color label(Appearance a = Appearance::light) {
        return a == Appearance::dark ? Color(1, 1, 1, 0.85) : Color(0, 0, 0, 0.85);
    }
    static constexpr Color secondaryLabel(Appearance a = Appearance::light) {
        return a == Appearance::dark ? Color(1, 1, 1, 0.55) : Color(0, 0, 0, 0.5);
    }
    static constexpr Color headerText(Appearance a = Appearance::light) {
        return a == Appearance::dark ? Color(1, 1, 1, 0.85) : Color(0, 0, 0, 0.85);
    }
    static constexpr Color selectedContentBackground(Appearance a = Appearance::light) {
        return a == Appearance::dark ? rgb255(0, 88, 208) : rgb255(0, 99, 225);
    }
    static constexpr Color selectedText(Appearance = Appearance::light) { return rgb255(255, 255, 255); }
    static constexpr Color selectedMenuItem(Appearance a = Appearance::light) { return selectedContentBackground(a); }
    static constexpr Color separator(Appearance a = Appearance::light) {
        return a == Appearance::dark ? Color(1, 1, 1, 0.1) : Color(0, 0, 0, 0.1);
    }
    static constexpr Color titleBar(bool active, Appearance a = Appearance::light) {
        if (a == Appearance::dark) return active ? rgb255(56, 57, 60) : rgb255(43, 45, 48);
        return active ? rgb255(222, 222, 222) : rgb255(242, 242, 242);
    }
};

}  // namespace kit
