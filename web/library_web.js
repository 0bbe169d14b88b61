// The page's pixel ratio as SDL sees it: a phone's 3 or more draws nine times the pixels of 1
// for little a player can see at arm's length, so it is capped at 2.
// SDL's audio (SDL_emscriptenaudio.c) calls helpers emscripten 3.1.6 does not include by itself;
// they come in with this function, which SDL always links.
mergeInto(LibraryManager.library, {
  emscripten_get_device_pixel_ratio__deps: ['$autoResumeAudioContext', '$dynCall'],
  emscripten_get_device_pixel_ratio: function () {
    var ratio = (typeof devicePixelRatio == 'number' && devicePixelRatio) || 1.0;
    return Math.min(ratio, 2);
  },
});
