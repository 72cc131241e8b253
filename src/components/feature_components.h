#pragma once
// The components layer's start-up: makes the engine register the feature
// components ("LogoScanner", "mediaplayer", "WebBrowser", "DES", "MapView",
// "VoiceInput", "BarcodeScanner", "UmsAgent", "Bestpay", "AppManager") in
// place of its method-less stand-ins, each at its place in the built-in
// order. Every host calls it before EngineBoot (the launcher, and tests that
// boot the engine); calling it again changes nothing. Main thread only.

void Components_Install();
