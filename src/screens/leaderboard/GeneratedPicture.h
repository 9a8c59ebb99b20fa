#pragma once
// Small pictures described as data and painted at load time: flags, faces, row frames. The game
// ships no image files for these, so a scene or catalogue names a picture by its description:
//   "#RRGGBB"                                          a plain square of that colour
//   { "stripes": "horizontal"|"vertical", "colors": ["#..", ...] }   equal bands, top/left first
//   { "background": "#..", "disc": "#.." }              a centred disc (e.g. a sun or a dot)
//   { "background": "#..", "cross": "#.." }             a cross set towards the hoist (Nordic)
//   { "background": "#..", "rays": "#..", "count": 12 }  a sunburst of alternating wedges
//   { "face": "happy"|"sad" }                           a round face for the result screen
//   { "frame": "#..", "thickness": 3 }                  a border with a clear middle
//   { "file": "ui/picture.png" }                        a PNG below the assets root
// "size": [w, h] sets the pixel size (default 24x16, faces 64x64). Equal descriptions share one
// picture. An unreadable description yields null and an error line.
#include <memory>
#include <string>

#include "platform/core/Math.h"
#include "platform/resources/ComponentRegistry.h"
#include "platform/ui/Graphic.h"

namespace Game::Scripts::Helpers {

class GeneratedPicture {
public:
    static std::shared_ptr<Engine::Sprite> FromJson(const Engine::Json& description);
    // "#RRGGBB" or "#RRGGBBAA"; `fallback` when the text is not a colour.
    static Engine::Color ParseColor(const std::string& text, Engine::Color fallback = Engine::Color::White());
};

} // namespace Game::Scripts::Helpers
