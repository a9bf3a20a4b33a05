#pragma once
// The game's entry hook: the platform calls it once when the library is loaded.

/// The platform's opaque environment handle (the desktop host passes null).
struct JNIEnv;

/// Writes one line to the platform log under "main" and creates the one application object.
/// A second call creates nothing more.
void lorwick_app_init(JNIEnv* env);
