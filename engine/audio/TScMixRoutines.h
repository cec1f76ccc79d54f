#pragma once
// The fixed inner loops of the mixer. tscMixWrite copies the ring into an output block (one per
// output format); tscMixAdd adds one channel into the ring at quality 0 (one per pair of ring and
// channel formats, targets and sources each in the order stereo 16-bit, stereo 8-bit, mono 16-bit,
// mono 8-bit); tscMixInterpolated is the quality-1 loop for every pair.
//
// Every routine reads the source's volume, position, fraction, step and loop points from its
// record, walks `count` target frames (the target position wraps to 0 at the target length), adds
// with saturation to the target's range (the write family stores without it), writes the position
// and fraction back and returns 1 when a source without TSCAUDIO_LOOP or TSCAUDIO_STREAM reached
// its loop end (the caller ends that channel), else 0. Sign values are the XOR masks that make
// stored samples signed (tscAudioSignMask); a pan is 16.16, 0 left .. 1.0 right, and only the
// mono-into-stereo members use it. A looping source stays inside its loop for any step.

#include <cstdint>

struct TScAudioChannel;

using TScMixWriteRoutine = int32_t (*)(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                                       TScAudioChannel* ring, uint32_t ringFlags);
using TScMixAddRoutine = int32_t (*)(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                     int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                     int32_t targetLength, int32_t pan);

int32_t tscMixWriteStereo16(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                            TScAudioChannel* ring, uint32_t ringFlags);
int32_t tscMixWriteStereo8(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                           TScAudioChannel* ring, uint32_t ringFlags);
int32_t tscMixWriteMono16(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                          TScAudioChannel* ring, uint32_t ringFlags);
int32_t tscMixWriteMono8(int32_t count, uint32_t outputSign, uint32_t ringSign, void* block,
                         TScAudioChannel* ring, uint32_t ringFlags);

int32_t tscMixAddStereo16Stereo16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                  int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                  int32_t targetLength, int32_t pan);
int32_t tscMixAddStereo16Stereo8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                 int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                 int32_t targetLength, int32_t pan);
int32_t tscMixAddStereo16Mono16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                int32_t targetLength, int32_t pan);
int32_t tscMixAddStereo16Mono8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                               int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                               int32_t targetLength, int32_t pan);
int32_t tscMixAddStereo8Stereo16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                 int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                 int32_t targetLength, int32_t pan);
int32_t tscMixAddStereo8Stereo8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                int32_t targetLength, int32_t pan);
int32_t tscMixAddStereo8Mono16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                               int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                               int32_t targetLength, int32_t pan);
int32_t tscMixAddStereo8Mono8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                              int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                              int32_t targetLength, int32_t pan);
int32_t tscMixAddMono16Stereo16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                                int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                                int32_t targetLength, int32_t pan);
int32_t tscMixAddMono16Stereo8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                               int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                               int32_t targetLength, int32_t pan);
int32_t tscMixAddMono16Mono16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                              int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                              int32_t targetLength, int32_t pan);
int32_t tscMixAddMono16Mono8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                             int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                             int32_t targetLength, int32_t pan);
int32_t tscMixAddMono8Stereo16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                               int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                               int32_t targetLength, int32_t pan);
int32_t tscMixAddMono8Stereo8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                              int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                              int32_t targetLength, int32_t pan);
int32_t tscMixAddMono8Mono16(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                             int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                             int32_t targetLength, int32_t pan);
int32_t tscMixAddMono8Mono8(int32_t count, uint32_t targetSign, uint32_t sourceSign, void* target,
                            int32_t targetPosition, TScAudioChannel* source, uint32_t sourceFlags,
                            int32_t targetLength, int32_t pan);

// Index 0-3 of a format in the routine order: stereo 16, stereo 8, mono 16, mono 8.
int32_t tscMixFormatIndex(uint32_t flags);
TScMixWriteRoutine tscMixWriteRoutine(uint32_t outputFlags);
TScMixAddRoutine tscMixAddRoutine(uint32_t targetFlags, uint32_t sourceFlags);

// Quality 1: linear interpolation between the frame at the position and the next one (frame 0
// after the last frame of the data); formats come from the target flags and the source record.
int32_t tscMixInterpolated(int32_t count, uint32_t targetFlags, void* target, int32_t targetPosition,
                           TScAudioChannel* source, uint32_t sourceFlags, int32_t targetLength, int32_t pan);
