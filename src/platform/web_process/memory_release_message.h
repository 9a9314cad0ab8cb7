/* The message by which the UI process tells its web process that no window has shown
 * for a while (see memory_release.c). */
#pragma once

#define REVLANE_RELEASE_MEMORY_MESSAGE "revlane-release-memory"
