#pragma once
// The game's one way to play sounds: static functions over the engine's audio service.
// Effects obey the sound switch "sound_config" (2 = off); music is started, paused and resumed
// by its callers, which consult "bgm_config" themselves.

inline constexpr const char* kBackgroundMusic = "Audio/backgroundMusic.mp3";
inline constexpr const char* kClickSound = "Audio/btnClick.wav";

class SoundManager {
public:
    SoundManager() = default;
    ~SoundManager() = default;

    /// Plays an effect at pitch 1, pan 0, gain 1, unless "sound_config" reads 2.
    static void playSound(const char* file, bool loop);
    /// The buttons' click (kClickSound), under the same switch.
    static void playClick() { playSound(kClickSound, false); }
    /// Starts the file as background music unless music is already playing.
    static void playBgm(const char* file, bool loop);
    static void pauseBgm();
    static void resumeMusic();
    static void stopBgm();
    static void stopAllSounds();
    static void preloadBgm(const char* file);
    static void preloadSound(const char* file);
    /// Stops everything and forgets what was preloaded.
    static void end();
};
