/*
 * Forwards each call to the engine's shared audio service and keeps no state of its own.
 */
#include "SoundManager.h"

#include "engine/services/SimpleAudio.h"
#include "engine/services/UserDefault.h"

namespace {
lw::SimpleAudio* audio() {
    return lw::SimpleAudio::getInstance();
}
}  // namespace

void SoundManager::playSound(const char* file, bool loop) {
    // Read on every call, so a changed setting applies from the next effect; one already looping
    // plays on.
    if (lw::UserDefault::getInstance()->getIntegerForKey("sound_config") == 2) return;
    audio()->playEffect(file, loop, 1.0f, 0.0f, 1.0f);
}

void SoundManager::playBgm(const char* file, bool loop) {
    // A request for another file is dropped while music plays; call stopBgm first to change
    // tracks.
    if (audio()->isBackgroundMusicPlaying()) return;
    audio()->playBackgroundMusic(file, loop);
}

void SoundManager::pauseBgm() {
    audio()->pauseBackgroundMusic();
}

void SoundManager::resumeMusic() {
    audio()->resumeBackgroundMusic();
}

void SoundManager::stopBgm() {
    audio()->stopBackgroundMusic();
}

void SoundManager::stopAllSounds() {
    audio()->stopAllEffects();
}

void SoundManager::preloadBgm(const char* file) {
    audio()->preloadBackgroundMusic(file);
}

void SoundManager::preloadSound(const char* file) {
    audio()->preloadEffect(file);
}

void SoundManager::end() {
    audio()->end();
}
