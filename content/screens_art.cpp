/*
 * Draws the interface's pictures in code: coin, prize wheels, pointer, glow, icons, backdrops and
 * game-over pictures. The public picture functions pass a key and a drawing function to Cached,
 * which hands back one shared sprite per key in the current context; the drawing itself waits
 * inside the sprite. The drawing functions paint shapes onto a SpriteCanvas from back to front, so
 * the order of the fills decides what covers what. Canvas y grows upwards. The wheel takes its
 * prizes from UIManagerSpinGame and its colours from SectorColor.
 */
#include "content/screens_art.h"

#include <cmath>
#include <cstdio>
#include <map>

#include "engine/context.h"
#include "engine/sprite_canvas.h"
#include "screens/ui_manager_spin_game.h"

namespace hopper::content::art {

namespace {

using engine::ui::SpriteCanvas;
using engine::ui::SpritePtr;

// Splits 0xRRGGBB into channels from 0 to 1: 0xFF8C42 gives 255, 140 and 66, each divided by 255.
// Alpha comes from `a` alone; bits above the lowest 24 are masked away.
glm::vec4 Hex(unsigned rgb, float a = 1.0f) {
    return {((rgb >> 16) & 0xff) / 255.0f, ((rgb >> 8) & 0xff) / 255.0f, (rgb & 0xff) / 255.0f, a};
}

const glm::vec4 kWhite{1.0f};

// Direction of an angle counted counter-clockwise from the top (the wheel's own convention).
glm::vec2 FromTop(float deg) {
    float r = glm::radians(deg);
    // 0 degrees gives (0, 1) and 90 gives (-1, 0), the left side. Canvas wedges count from +x
    // instead, so an angle here is that wedge angle less 90.
    return {-std::sin(r), std::cos(r)};
}

// Builds a five-pointed star as one shape from five triangles and the pentagon between them, with
// one tip straight up. `outer` is the distance from the centre to a tip, `inner` to a notch.
SpriteCanvas::Shape Star(glm::vec2 c, float outer, float inner) {
    SpriteCanvas::Shape shape = nullptr;
    std::vector<glm::vec2> pentagon;
    for (int i = 0; i < 5; ++i) {
        glm::vec2 tip = c + outer * FromTop(72.0f * i);
        // The notches lie 36 degrees either side of the tip. Point 0 has them at -36 and 36, point
        // 1 at 36 and 108, so neighbouring points share a corner and leave no gap.
        glm::vec2 a = c + inner * FromTop(72.0f * i - 36.0f);
        glm::vec2 b = c + inner * FromTop(72.0f * i + 36.0f);
        pentagon.push_back(a);
        auto tri = SpriteCanvas::Polygon({tip, b, a});  // counter-clockwise
        // The shape starts out null, so the first triangle has to stand alone before there is
        // anything to unite it with.
        shape = shape ? SpriteCanvas::Union(shape, tri) : tri;
    }
    // The pentagon's corners a_i run counter-clockwise as i grows.
    return SpriteCanvas::Union(shape, SpriteCanvas::Polygon(pentagon));
}

// One picture a key, drawn the first time it is shown (a screen that nobody sees draws nothing),
// shared with every world made inside the context that drew them.
struct Drawn {
    static constexpr bool kSharedWithNewWorlds = true;
    std::map<std::string, SpritePtr> sprites;
};

// Returns the sprite kept under `key`, or makes one that holds `make` for later. The key must tell
// apart everything that changes the picture: a second call with the same key gets the first sprite
// and its `make` is ignored.
SpritePtr Cached(const std::string& key, const std::function<SpritePtr()>& make) {
    std::map<std::string, SpritePtr>& cache = engine::Context::Current().Get<Drawn>().sprites;
    auto it = cache.find(key);
    if (it != cache.end()) return it->second;
    auto picture = std::make_shared<engine::ui::Sprite>();
    picture->name = key;
    // Stored, not called. What `make` captures has to outlive this call, which is why the callers'
    // lambdas capture by value.
    picture->draw = make;
    return cache[key] = std::move(picture);
}

SpritePtr MakeCoin() {
    SpriteCanvas c(128, 128);
    glm::vec2 m = c.centre();
    c.Fill(SpriteCanvas::Circle(m, 62), Hex(0xD98E04));
    // The face sits 3 higher than the rim and is 5 smaller, so the dark edge shows 8 thick at the
    // bottom (62 - 57 + 3) and 2 at the top, like a coin with some depth.
    c.Fill(SpriteCanvas::Circle(m + glm::vec2(0, 3), 57),
           SpriteCanvas::Vertical(Hex(0xFFB81C), Hex(0xFFE066), 10, 118));
    c.Fill(SpriteCanvas::Ring(m + glm::vec2(0, 3), 42, 6), Hex(0xE39B0B, 0.85f));
    c.Fill(Star(m + glm::vec2(0, 3), 26, 11), Hex(0xE39B0B, 0.9f));
    // A shine on the upper left.
    c.Fill(SpriteCanvas::Intersect(SpriteCanvas::Ring(m + glm::vec2(0, 3), 50, 5),
                                   SpriteCanvas::Wedge(m, 70, 110, 170)),
           Hex(0xFFFFFF, 0.75f));
    return c.Build("coin");
}

// Small wheel for the spin button, in colour or in greys. Both versions share one geometry, so
// swapping them moves nothing on the screen.
SpritePtr MakeMiniWheel(bool enabled) {
    SpriteCanvas c(192, 192);
    glm::vec2 m = c.centre();
    const unsigned live[4] = {0xFFC83D, 0xFF6B6B, 0x2EC4B6, 0x9B5DE5};
    const unsigned grey[2] = {0x9AA3B5, 0x7B849A};
    c.Fill(SpriteCanvas::Circle(m, 94), enabled ? Hex(0x4B2C82) : Hex(0x4A5166));
    for (int k = 0; k < 8; ++k) {
        // Canvas angles start at +x, so 90 is the top. Sector 0 runs from 67.5 to 112.5 and is
        // centred there; the others follow counter-clockwise.
        float from = 90.0f + 45.0f * k - 22.5f;
        // Four live colours over eight sectors give opposite sectors the same one; the greys
        // simply alternate. Both counts divide 8, so sector 7 never matches its neighbour, sector
        // 0.
        glm::vec4 col = enabled ? Hex(live[k % 4]) : Hex(grey[k % 2]);
        c.Fill(SpriteCanvas::Wedge(m, 80, from, from + 45.0f), col);
    }
    for (int k = 0; k < 8; ++k) {
        // Lines on the sector borders: 22.5 from the top is 112.5 on the canvas, where sector 0
        // ends. They all start at the centre, and the hub drawn next hides where they meet.
        glm::vec2 d = FromTop(22.5f + 45.0f * k);
        c.Fill(SpriteCanvas::Capsule(m, m + d * 80.0f, 2.0f), Hex(0xFFFFFF, 0.85f));
    }
    c.Fill(SpriteCanvas::Circle(m, 22), kWhite);
    c.Fill(SpriteCanvas::Circle(m, 14), enabled ? Hex(0xFF6B6B) : Hex(0x7B849A));
    // The pointer on top.
    glm::vec2 top(m.x, 186);
    // The tip points down to y = 152, which is 24 inside the sectors' top edge at 96 + 80 = 176.
    // Drawn last so that it lies over the rim and the top sector.
    c.Fill(SpriteCanvas::Polygon({top + glm::vec2(-18, 2), top + glm::vec2(0, -34), top + glm::vec2(18, 2)}),
           enabled ? kWhite : Hex(0xC9CED8));
    return c.Build(enabled ? "spin_enabled" : "spin_disabled");
}

// The large prize wheel. Its sectors are coloured by the same prize function that the game screen
// offers, so the picture follows any change in the prizes. Most fills carry a box around their
// shape, which has to contain the whole shape.
SpritePtr MakeWheel() {
    const int size = 768;
    SpriteCanvas c(size, size);
    glm::vec2 m = c.centre();
    const float rim = 382, face = 336;
    c.Fill(SpriteCanvas::Circle(m, rim), Hex(0x3B1F6E));
    c.Fill(SpriteCanvas::Ring(m, rim - 10, 8), Hex(0x6C45B0));
    for (int k = 0; k < 8; ++k) {
        // Sector k is drawn 45 * k degrees counter-clockwise from the top, so the wheel must turn
        // by the negative of that to bring it up there: sector 3 asks for the prize at -135.
        int coins = UIManagerSpinGame::PrizeForAngle(-((45 * k) % 360));
        float from = 90.0f + 45.0f * k - 22.5f;  // canvas angles start at +x
        glm::vec4 col = SectorColor(coins, k);
        glm::vec2 mid = m + FromTop(45.0f * k) * (face * 0.55f);
        // A square round the sector's middle, 184.8 out with the same half-size. It holds the
        // diagonal sectors too: sector 1 reaches 310.4 sideways from the wheel's centre and the
        // square 315.5.
        glm::vec4 box = SpriteCanvas::Around(mid, face * 0.55f);
        c.Fill(
            SpriteCanvas::Wedge(m, face, from, from + 45.0f),
            [col, m, face](glm::vec2 p) {
                // Lighter towards the rim: the sectors read as slightly domed.
                float t = glm::length(p - m) / face;
                // The colour goes from 0.88 of itself at the centre to 1.12 at the rim. The cap at
                // 1 keeps channels that are already bright, such as a red of 0xFF, in range.
                return glm::vec4(
                    glm::mix(glm::vec3(col) * 0.88f, glm::min(glm::vec3(col) * 1.12f, glm::vec3(1)), t),
                    1.0f);
            },
            box);
    }
    for (int k = 0; k < 8; ++k) {
        glm::vec2 d = FromTop(22.5f + 45.0f * k);
        // The dividers begin at 60, under the white hub of radius 74 drawn later, so their inner
        // ends stay hidden.
        glm::vec2 a = m + d * 60.0f, b = m + d * face;
        // Min and max are needed because the divider may point any way, so either end can be the
        // lower one. The margin of 6 leaves room for the line's own thickness of 5.
        c.Fill(
            SpriteCanvas::Capsule(a, b, 5.0f), kWhite,
            {std::min(a.x, b.x) - 6, std::min(a.y, b.y) - 6, std::max(a.x, b.x) + 6, std::max(a.y, b.y) + 6});
    }
    // Bulbs round the rim, alternating warm and white.
    for (int k = 0; k < 16; ++k) {
        // Bulbs sit at 11.25, 33.75 and so on, evenly either side of the dividers at 22.5, 67.5
        // and onwards, so none lands on one. Their centres are 358 out, between the face at 336
        // and the rim at 382.
        glm::vec2 p = m + FromTop(11.25f + 22.5f * k) * (rim - 24);
        c.Fill(SpriteCanvas::Circle(p, 12), k % 2 ? Hex(0xFFF3B0) : kWhite, SpriteCanvas::Around(p, 14));
    }
    c.Fill(SpriteCanvas::Circle(m, 74), kWhite, SpriteCanvas::Around(m, 76));
    c.Fill(SpriteCanvas::Circle(m, 60), Hex(0x3B1F6E), SpriteCanvas::Around(m, 62));
    // Drawn after both hub discs, which would otherwise cover it.
    c.Fill(Star(m, 40, 17), Hex(0xFFC83D), SpriteCanvas::Around(m, 42));
    return c.Build("wheel");
}

SpritePtr MakePointer() {
    SpriteCanvas c(128, 160);
    // The tip is at the bottom, near y = 8, so the pointer hangs down. The smaller red triangle
    // lies inside the dark one and leaves it showing as an outline.
    glm::vec2 tip(64, 8), l(10, 150), r(118, 150);
    c.Fill(SpriteCanvas::Polygon({l, tip, r}), Hex(0x3B1F6E));
    c.Fill(SpriteCanvas::Polygon({l + glm::vec2(14, -10), tip + glm::vec2(0, 22), r + glm::vec2(-14, -10)}),
           Hex(0xFF4D6D));
    c.Fill(SpriteCanvas::Circle({64, 118}, 13), kWhite);
    return c.Build("wheel_pointer");
}

SpritePtr MakeGlow() {
    SpriteCanvas c(128, 128);
    glm::vec2 m = c.centre();
    c.Fill(SpriteCanvas::Circle(m, 62), [m](glm::vec2 p) {
        float t = glm::length(p - m) / 62.0f;
        // White throughout, only alpha fades: 1 at the centre, 0.75 halfway out, 0 at the edge.
        // The max stops alpha going negative for points sampled just past the radius.
        return glm::vec4(1, 1, 1, std::max(0.0f, 1.0f - t * t));
    });
    return c.Build("glow");
}

// Draws one glyph in plain white on an otherwise empty canvas. With a single colour, holes have to
// be cut out with Subtract, as painting over would need to know the background. A value with no
// case here comes out blank, so a new glyph needs its own.
SpritePtr MakeIcon(Glyph g) {
    SpriteCanvas c(128, 128);
    glm::vec2 m = c.centre();
    const glm::vec4 w = kWhite;
    switch (g) {
        case Glyph::Play:
            c.Fill(SpriteCanvas::Polygon({{38, 18}, {108, 64}, {38, 110}}), w);
            break;
        case Glyph::Pause:
            c.Fill(SpriteCanvas::RoundedBox({30, 22}, {54, 106}, 8), w);
            c.Fill(SpriteCanvas::RoundedBox({74, 22}, {98, 106}, 8), w);
            break;
        case Glyph::Left:
        case Glyph::Right: {
            // Mirrors one chevron for both directions: for Left the tip is at x = 42 and the arms
            // end at 86, for Right the other way round.
            float s = g == Glyph::Left ? 1.0f : -1.0f;
            glm::vec2 tip(m.x - 22 * s, m.y), a(m.x + 22 * s, m.y + 40), b(m.x + 22 * s, m.y - 40);
            c.Fill(SpriteCanvas::Union(SpriteCanvas::Capsule(tip, a, 11), SpriteCanvas::Capsule(tip, b, 11)),
                   w);
            break;
        }
        case Glyph::Podium:
            c.Fill(SpriteCanvas::RoundedBox({14, 16}, {46, 72}, 5), w);
            c.Fill(SpriteCanvas::RoundedBox({48, 16}, {80, 100}, 5), w);
            c.Fill(SpriteCanvas::RoundedBox({82, 16}, {114, 56}, 5), w);
            c.Fill(Star({64, 112}, 14, 6), w);
            break;
        case Glyph::Trophy: {
            // The box cuts the circle, which would reach y = 120, flat at 112 to make the cup's
            // brim.
            auto cup = SpriteCanvas::Intersect(SpriteCanvas::Circle({64, 84}, 36),
                                               SpriteCanvas::RoundedBox({20, 40}, {108, 112}, 0));
            c.Fill(cup, w);
            c.Fill(SpriteCanvas::Ring({30, 88}, 14, 8), w);
            c.Fill(SpriteCanvas::Ring({98, 88}, 14, 8), w);
            c.Fill(SpriteCanvas::RoundedBox({56, 28}, {72, 56}, 3), w);
            c.Fill(SpriteCanvas::RoundedBox({36, 14}, {92, 30}, 6), w);
            break;
        }
        case Glyph::Gear: {
            // The teeth start at 30, inside the body's radius of 36, so they join it without a
            // gap. The hole is cut last, from the finished outline.
            SpriteCanvas::Shape gear = SpriteCanvas::Circle(m, 36);
            for (int k = 0; k < 8; ++k) {
                glm::vec2 d = FromTop(45.0f * k);
                gear = SpriteCanvas::Union(gear, SpriteCanvas::Capsule(m + d * 30.0f, m + d * 48.0f, 11));
            }
            c.Fill(SpriteCanvas::Subtract(gear, SpriteCanvas::Circle(m, 16)), w);
            break;
        }
        case Glyph::Lock:
            // Keeps the part of the ring above y = 70 as the shackle; the two short bars below run
            // its ends down into the body, whose top is at 72.
            c.Fill(SpriteCanvas::Intersect(SpriteCanvas::Ring({64, 76}, 26, 14),
                                           SpriteCanvas::RoundedBox({20, 70}, {108, 120}, 0)),
                   w);
            c.Fill(SpriteCanvas::RoundedBox({44, 66}, {51, 78}, 0), w);
            c.Fill(SpriteCanvas::RoundedBox({77, 66}, {84, 78}, 0), w);
            c.Fill(
                SpriteCanvas::Subtract(SpriteCanvas::RoundedBox({26, 14}, {102, 72}, 12),
                                       SpriteCanvas::Union(SpriteCanvas::Circle({64, 48}, 9),
                                                           SpriteCanvas::RoundedBox({60, 26}, {68, 46}, 3))),
                w);
            break;
        case Glyph::Video:
            c.Fill(SpriteCanvas::Subtract(SpriteCanvas::RoundedBox({10, 30}, {84, 98}, 14),
                                          SpriteCanvas::Polygon({{36, 48}, {62, 64}, {36, 80}})),
                   w);
            c.Fill(SpriteCanvas::Polygon({{84, 64}, {118, 36}, {118, 92}}), w);
            break;
        case Glyph::Speaker:
            c.Fill(SpriteCanvas::RoundedBox({14, 46}, {42, 82}, 4), w);
            c.Fill(SpriteCanvas::Polygon({{30, 64}, {70, 22}, {70, 106}}), w);
            // The wedge from -50 to 50 degrees, centred on +x, leaves just the arc on the right.
            // Its radius of 60 is well beyond the ring, so the angle alone does the cutting.
            c.Fill(SpriteCanvas::Intersect(SpriteCanvas::Ring({62, 64}, 26, 9),
                                           SpriteCanvas::Wedge({62, 64}, 60, -50, 50)),
                   w);
            c.Fill(SpriteCanvas::Intersect(SpriteCanvas::Ring({62, 64}, 46, 9),
                                           SpriteCanvas::Wedge({62, 64}, 80, -50, 50)),
                   w);
            break;
        case Glyph::SpeakerOff:
            c.Fill(SpriteCanvas::RoundedBox({14, 46}, {42, 82}, 4), w);
            c.Fill(SpriteCanvas::Polygon({{30, 64}, {70, 22}, {70, 106}}), w);
            c.Fill(SpriteCanvas::Union(SpriteCanvas::Capsule({84, 44}, {118, 84}, 8),
                                       SpriteCanvas::Capsule({84, 84}, {118, 44}, 8)),
                   w);
            break;
        case Glyph::Star:
            // Lowered by 4 because a star reaches further up than down: its top tip lands at 118
            // and its lower tips near 13, leaving similar margins.
            c.Fill(Star(m + glm::vec2(0, -4), 58, 24), w);
            break;
        case Glyph::Check:
            c.Fill(SpriteCanvas::Union(SpriteCanvas::Capsule({22, 66}, {52, 34}, 12),
                                       SpriteCanvas::Capsule({52, 34}, {106, 94}, 12)),
                   w);
            break;
        case Glyph::Cross:
            c.Fill(SpriteCanvas::Union(SpriteCanvas::Capsule({28, 28}, {100, 100}, 12),
                                       SpriteCanvas::Capsule({28, 100}, {100, 28}, 12)),
                   w);
            break;
        case Glyph::Home:
            c.Fill(SpriteCanvas::Polygon({{10, 64}, {118, 64}, {64, 114}}), w);
            // The walls rise to 70, past the roof's base at 64, so the two overlap and no seam
            // shows. The door is a hole.
            c.Fill(SpriteCanvas::Subtract(SpriteCanvas::RoundedBox({26, 14}, {102, 70}, 4),
                                          SpriteCanvas::RoundedBox({52, 14}, {76, 48}, 3)),
                   w);
            break;
        case Glyph::Info:
            c.Fill(SpriteCanvas::Circle({64, 100}, 13), w);
            c.Fill(SpriteCanvas::RoundedBox({52, 14}, {76, 78}, 8), w);
            break;
        case Glyph::Share: {
            const glm::vec2 a{34, 64}, b{94, 100}, d{94, 28};
            c.Fill(SpriteCanvas::Union(SpriteCanvas::Capsule(a, b, 7), SpriteCanvas::Capsule(a, d, 7)), w);
            c.Fill(SpriteCanvas::Union(SpriteCanvas::Circle(a, 20),
                                       SpriteCanvas::Union(SpriteCanvas::Circle(b, 20), SpriteCanvas::Circle(d, 20))),
                   w);
            break;
        }
        case Glyph::Motion:
            c.Fill(SpriteCanvas::Circle({86, 64}, 28), w);
            c.Fill(SpriteCanvas::Capsule({22, 92}, {46, 92}, 7), w);
            c.Fill(SpriteCanvas::Capsule({10, 64}, {44, 64}, 7), w);
            c.Fill(SpriteCanvas::Capsule({22, 36}, {46, 36}, 7), w);
            break;
        case Glyph::Vibrate:
            c.Fill(SpriteCanvas::Subtract(SpriteCanvas::RoundedBox({42, 14}, {86, 114}, 10),
                                          SpriteCanvas::RoundedBox({52, 30}, {76, 98}, 3)),
                   w);
            c.Fill(SpriteCanvas::Capsule({24, 46}, {24, 82}, 6), w);
            c.Fill(SpriteCanvas::Capsule({104, 46}, {104, 82}, 6), w);
            c.Fill(SpriteCanvas::Capsule({8, 54}, {8, 74}, 5), w);
            c.Fill(SpriteCanvas::Capsule({120, 54}, {120, 74}, 5), w);
            break;
    }
    return c.Build("icon");
}

// The pictures of the game-over card: one for each way a run ends. Bright on the card's purple.
SpritePtr MakeDeathPicture(const std::string& cause) {
    using C = SpriteCanvas;
    SpriteCanvas c(128, 128);
    const glm::vec4 ink = Hex(0x221c45);
    if (cause == "enemy") {  // a truck, front on the left, going
        c.Fill(C::RoundedBox({44, 40}, {120, 100}, 8), Hex(0xff9f1c));          // the box
        c.Fill(C::RoundedBox({10, 40}, {48, 84}, 8), Hex(0x3a86ff));            // the cab
        c.Fill(C::RoundedBox({16, 62}, {40, 78}, 4), Hex(0xd7ecff));            // its window
        for (float x : {30.0f, 98.0f}) {
            c.Fill(C::Circle({x, 36}, 15), ink);
            c.Fill(C::Circle({x, 36}, 6), Hex(0xc9ced8));
        }
        for (float y : {58.0f, 74.0f}) c.Fill(C::Capsule({-4, y}, {4, y}, 3), Hex(0xffffff, 0.8f));  // speed
    } else if (cause == "eagle") {  // wings spread, talons down
        const glm::vec4 brown = Hex(0x7a4a2a);
        c.Fill(C::Polygon({{64, 60}, {4, 96}, {30, 70}}), brown);
        c.Fill(C::Polygon({{64, 60}, {98, 70}, {124, 96}}), brown);
        c.Fill(C::Circle({64, 66}, 20), brown);
        c.Fill(C::Circle({64, 92}, 14), Hex(0xf4efe6));                         // white head
        c.Fill(C::Polygon({{70, 90}, {72, 82}, {86, 86}}), Hex(0xffc83d));      // beak
        c.Fill(C::Circle({68, 95}, 3), ink);
        for (float x : {54.0f, 74.0f}) c.Fill(C::Capsule({x, 46}, {x, 26}, 4), Hex(0xffc83d));
    } else if (cause == "fall") {  // a splash out of the waves
        c.Fill(C::RoundedBox({4, 8}, {124, 50}, 10), Hex(0x2f8fe0));
        for (float x : {24.0f, 64.0f, 104.0f})
            c.Fill(C::Intersect(C::Ring({x, 44}, 18, 7), C::Wedge({x, 44}, 30, 0, 180)), Hex(0xbfe6ff));
        for (auto [at, r] : {std::pair{glm::vec2(64, 84), 11.0f}, {glm::vec2(40, 100), 8.0f},
                             {glm::vec2(88, 102), 8.0f}, {glm::vec2(64, 116), 6.0f}})
            c.Fill(C::Circle(at, r), Hex(0xdff4ff));
    } else if (cause == "lava") {  // a flame
        // The triangle's base corners lie just inside the circle: at y = 52 the circle is about 33
        // wide each side and the base 32, so the outline has no notch. The inner flame is fitted
        // the same way.
        C::Shape flame = C::Union(C::Circle({64, 44}, 34), C::Polygon({{32, 52}, {96, 52}, {64, 124}}));
        c.Fill(flame, Hex(0xff4d1c));
        c.Fill(C::Union(C::Circle({64, 38}, 18), C::Polygon({{47, 42}, {81, 42}, {64, 88}})), Hex(0xffc83d));
    } else if (cause == "spike") {  // three spikes on their plate
        c.Fill(C::RoundedBox({6, 12}, {122, 34}, 6), Hex(0x4a5166));
        for (float x : {28.0f, 64.0f, 100.0f})
            c.Fill(C::Polygon({{x - 16, 32}, {x + 16, 32}, {x, 118}}), Hex(0xd4d9e2));
        // Repaints the right half of each spike, from its middle to its right corner, so this loop
        // has to come after the full spikes.
        for (float x : {28.0f, 64.0f, 100.0f})
            c.Fill(C::Polygon({{x, 32}, {x + 16, 32}, {x, 118}}), Hex(0x9aa3b5));   // the shaded side
    } else if (cause == "tnt") {  // a blast
        C::Shape burst = C::Circle({64, 64}, 30);
        for (int k = 0; k < 8; ++k) {
            // `d` points along a ray and `n` a quarter turn counter-clockwise from it. Ray 0 has
            // its corners at (80, 64), (64, 126) and (48, 64), and its base passes through the
            // centre, so the disc covers the joins.
            const glm::vec2 d = FromTop(45.0f * k), n = FromTop(45.0f * k + 90.0f);
            burst = C::Union(burst, C::Polygon({glm::vec2(64, 64) - n * 16.0f, glm::vec2(64, 64) + d * 62.0f,
                                               glm::vec2(64, 64) + n * 16.0f}));
        }
        c.Fill(burst, Hex(0xff6b1c));
        c.Fill(C::Circle({64, 64}, 24), Hex(0xffd23d));
        c.Fill(C::Circle({64, 64}, 11), Hex(0xfff3b0));
    } else if (cause == "mud") {  // a puddle of mud, bubbling
        c.Fill(C::Union(C::RoundedBox({8, 14}, {120, 56}, 20), C::Circle({50, 56}, 22)), Hex(0x8a5a34));
        c.Fill(C::RoundedBox({22, 24}, {104, 42}, 9), Hex(0x6b4226));
        for (auto [at, r] : {std::pair{glm::vec2(46, 88), 10.0f}, {glm::vec2(78, 76), 13.0f},
                             {glm::vec2(96, 104), 7.0f}})
            c.Fill(C::Ring(at, r, 5), Hex(0xc89262));
    } else if (cause == "ground") {  // a cell broken in two, falling apart
        const glm::vec4 grass = Hex(0x6fcf3f), soil = Hex(0x8a5a34);
        // Each half's grass and soil share an edge, at y = 70 on the left and sloping from 62 to
        // 56 on the right. Move both when moving one, or a gap opens between them.
        c.Fill(C::Polygon({{6, 70}, {58, 70}, {50, 100}, {6, 100}}), grass);
        c.Fill(C::Polygon({{6, 36}, {58, 46}, {58, 70}, {6, 70}}), soil);
        c.Fill(C::Polygon({{72, 62}, {122, 56}, {122, 86}, {80, 92}}), grass);
        c.Fill(C::Polygon({{72, 28}, {122, 22}, {122, 56}, {72, 62}}), soil);
        for (auto [at, r] : {std::pair{glm::vec2(64, 20), 6.0f}, {glm::vec2(54, 12), 4.0f},
                             {glm::vec2(74, 8), 4.0f}})
            c.Fill(C::Circle(at, r), soil);
    } else {
        return nullptr;
    }
    return c.Build("death_" + cause);
}

}  // namespace

SpritePtr DeathPicture(const std::string& cause) {
    // The prefix keeps causes apart from the other keys in the same cache. `cause` is copied into
    // the lambda because drawing happens after this call has returned.
    return Cached("death:" + cause, [cause] { return MakeDeathPicture(cause); });
}

// The three paying amounts have fixed colours. Any other amount goes by position: sectors 1 and 5
// are purple and the rest pink.
glm::vec4 SectorColor(int coins, int sectorIndex) {
    switch (coins) {
        case 15:
            return Hex(0xFFC83D);
        case 10:
            return Hex(0xFF8C42);
        case 5:
            return Hex(0x2EC4B6);
        default:
            return sectorIndex % 4 == 1 ? Hex(0x7E3FCF) : Hex(0xF15BB5);
    }
}

glm::vec4 LabelColorOnSector(int coins, int sectorIndex) {
    // Uses the same index test as SectorColor's purple: an empty sector 5 is purple, as 5 % 4 is
    // 1, and gets a white label instead of the dark one. Change the two together.
    const bool deep = coins == 0 && sectorIndex % 4 == 1;
    return deep ? glm::vec4(1.0f) : glm::vec4(0.13f, 0.11f, 0.27f, 1.0f);
}

// Calls the drawing functions directly, past the cache, so each call does the full work again and
// leaves the shared sprites alone. Returns the number drawn: six fixed pictures plus one per
// glyph. Death pictures and backdrops are not among them.
int DrawAllAfresh() {
    std::vector<SpritePtr> all = {MakeCoin(),  MakeMiniWheel(true), MakeMiniWheel(false),
                                  MakeWheel(), MakePointer(),       MakeGlow()};
    // Counts on the glyph values running from 0 to kLast without gaps.
    for (int g = 0; g <= static_cast<int>(Glyph::kLast); ++g)
        all.push_back(MakeIcon(static_cast<Glyph>(g)));
    return static_cast<int>(all.size());
}

SpritePtr Coin() {
    return Cached("coin", MakeCoin);
}
SpritePtr SpinEnabled() {
    // One function draws both states of the small wheel, so each state needs its own key.
    return Cached("spin_on", [] { return MakeMiniWheel(true); });
}
SpritePtr SpinDisabled() {
    return Cached("spin_off", [] { return MakeMiniWheel(false); });
}
SpritePtr Wheel() {
    return Cached("wheel", MakeWheel);
}
SpritePtr WheelPointer() {
    return Cached("pointer", MakePointer);
}
SpritePtr Glow() {
    return Cached("glow", MakeGlow);
}
SpritePtr Backdrop(glm::vec4 bottom, glm::vec4 top) {
    char key[128];
    // Colours that agree to three decimals share a backdrop: reds of 0.5001 and 0.5004 both print
    // as 0.500.
    std::snprintf(key, sizeof key, "backdrop%.3f,%.3f,%.3f/%.3f,%.3f,%.3f", bottom.r, bottom.g, bottom.b,
                  top.r, top.g, top.b);
    return Cached(key, [bottom, top] {
        // The colour changes with height alone, so a strip 4 wide holds the whole gradient.
        SpriteCanvas c(4, 256);
        // A shape gives a negative value for points inside it, so a constant -1 fills the whole
        // canvas.
        c.Fill([](glm::vec2) { return -1.0f; }, SpriteCanvas::Vertical(bottom, top, 0, 256));
        return c.Build("backdrop");
    });
}

SpritePtr Icon(Glyph g) {
    // The glyph's number is part of the key; without it the first icon asked for would be returned
    // for every glyph.
    return Cached("icon" + std::to_string(static_cast<int>(g)), [g] { return MakeIcon(g); });
}

}  // namespace hopper::content::art
