#pragma once
// Scene-data bindings of the engine's UI widgets, so that screens are written as templates:
//   { "type": "RectTransform", "anchorMin": [0,0], "anchorMax": [1,1], "pivot": [0.5,0.5],
//     "sizeDelta": [200, 60], "anchoredPosition": [0, 50] }
//   { "type": "Image", "color": "#RRGGBB", "sprite": <picture description>, "raycastTarget": true }
//   { "type": "RawImage", "color": "#RRGGBBAA", "raycastTarget": true }
//   { "type": "Text", "text": "...", "fontSize": 28, "alignment": "MiddleCenter", "color": "#..",
//     "bold": true, "wrap": false }
//   { "type": "Button", "interactable": true }            (its target graphic: the Image beside it)
//   { "type": "Canvas", "sortingOrder": 10, "referenceResolution": [540, 960], "match": 0.5 }
//   { "type": "CanvasGroup", "alpha": 1 }     { "type": "RectMask" }
// Pictures are described as in GeneratedPicture.h. A name that is already registered is left as
// it is. These register from a static initialiser as well, ahead of any binding made at start-up,
// because only they read pictures ("sprite") and the end-of-level screens need them.
namespace Game::ZaltroTemplates::UI {

// Idempotent; also runs from a static initialiser of this library.
void RegisterUiWidgetBindings();

} // namespace Game::ZaltroTemplates::UI
