/*
 * Stands in for a real drawing surface so that tests can ask what was drawn and where.
 * Translations add up in a current offset, which save and restore keep on a stack, and each text
 * or symbol is stored with that offset already applied. The records stay in drawing order and
 * accumulate over passes, so use a new canvas or empty the lists to look at one pass alone.
 */
#pragma once

#include "notch/NotchView.h"
#include "platform/Canvas.h"

#include <string>
#include <vector>

namespace notch_test {

// A canvas that paints nothing and remembers the texts and symbols it was asked to draw, with
// their positions in the notch view's coordinates (the canvas origin is the view's top-left
// corner, view x = −32). Scaling is not tracked: the draw pass only translates, apart from the
// glyph views' press animation.
class RecordingCanvas : public platform::Canvas {
public:
    struct Text {
        std::string text;
        Rect rect;
        platform::TextStyle style;
    };
    struct Symbol {
        std::string name;
        double size;
        Point center;
        double opacity;
        std::vector<platform::Color> colors;
    };

    std::vector<Text> texts;
    std::vector<Symbol> symbols;
    int fills = 0;
    int shadows = 0;

    // Finds the first exact match, or null if the text was not drawn. The pointer leads into the
    // vector, so drawing more text may invalidate it.
    const Text* text(const std::string& content) const {
        for (const Text& entry : texts)
            if (entry.text == content)
                return &entry;
        return nullptr;
    }
    // Works like text(), with the same limit on how long the pointer is valid.
    const Symbol* symbol(const std::string& name) const {
        for (const Symbol& entry : symbols)
            if (entry.name == name)
                return &entry;
        return nullptr;
    }
    std::vector<std::string> textContents() const {
        std::vector<std::string> all;
        for (const Text& entry : texts)
            all.push_back(entry.text);
        return all;
    }

    // The offset is all the state that needs saving, because clips, scales and shadows leave no
    // trace here.
    void save() override { stack_.push_back(offset_); }
    void restore() override {
        // Needs an earlier save that has not been restored yet; back() on an empty stack is
        // undefined.
        offset_ = stack_.back();
        stack_.pop_back();
    }
    void translate(double dx, double dy) override {
        offset_.x += dx;
        offset_.y += dy;
    }
    void scale(double, double) override {}
    double deviceScale() const override { return 1; }
    void clear(const Rect&) override {}
    void clip(const platform::Path&) override {}
    void clip(const Rect&) override {}
    // Counts how often a shadow is set, not how many shapes are drawn with it.
    void setShadow(const platform::Shadow&) override { ++shadows; }
    void clearShadow() override {}
    void fill(const platform::Path&, const platform::Color&) override { ++fills; }
    void stroke(const platform::Path&, const platform::StrokeStyle&,
                const platform::Color&) override {}
    void fillOutside(const platform::Path&, double, const platform::Color&) override {}
    void drawImage(const platform::ImageRef&, const Rect&, double, platform::ImageFit) override {}
    void drawText(std::string_view utf8, const Rect& rect,
                  const platform::TextStyle& style) override {
        texts.push_back({std::string(utf8), toView(rect), style});
    }
    // Half the font size for each byte, so widths do not depend on installed fonts: "M83" at size
    // 12 is 3 × 6 = 18. A non-ASCII character counts once for each of its UTF-8 bytes.
    double textWidth(std::string_view utf8, const platform::Font& font) override {
        return static_cast<double>(utf8.size()) * font.size / 2;
    }
    double lineHeight(const platform::Font& font) override { return font.size * 1.2; }
    // Reports a square for whatever name it is given, so no symbol is ever missing to the caller.
    std::optional<platform::Size> symbolSize(const platform::SymbolStyle& style) override {
        return platform::Size{style.size, style.size};
    }
    bool drawSymbol(const platform::SymbolStyle& style, Point center, double opacity) override {
        // A centre at x 100 under an offset of 10 is stored as 100 + 10 − 32 = 78.
        symbols.push_back({style.name,
                           style.size,
                           {center.x + offset_.x + NotchView::boundsOrigin.x, center.y + offset_.y},
                           opacity,
                           style.colors});
        return true;
    }

private:
    Rect toView(const Rect& rect) const {
        return {rect.x + offset_.x + NotchView::boundsOrigin.x, rect.y + offset_.y, rect.width,
                rect.height};
    }

    // The sum of the translations in force, without the shift to view coordinates.
    Point offset_;
    std::vector<Point> stack_;
};

} // namespace notch_test
