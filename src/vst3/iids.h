// Interface identifiers of the VST 3 interface (version 3.7.12), in this
// platform's identifier layout.
#pragma once

#include "vst3/base.h"

// Gives the 16-byte identifiers that callers pass to queryInterface and to the creation functions,
// and against which those compare. Each is written as four 32-bit words, and makeTuid alone
// decides how they become bytes. Being inline constexpr, an identifier is one object across the
// program and needs no start-up code. The first equals COM's IUnknown identifier.
inline constexpr Tuid Steinberg_FUnknown_iid = makeTuid(0x00000000, 0x00000000, 0xC0000000, 0x00000046);
// Has an identifier of its own although its two methods appear only as the first slots of larger
// tables, so an object can answer it with its main pointer.
inline constexpr Tuid Steinberg_IPluginBase_iid = makeTuid(0x22888DDB, 0x156E45AE, 0x8358B348, 0x08190625);
// The three factory generations have unrelated identifiers; a host asks for the newest it knows
// and can fall back to an older one.
inline constexpr Tuid Steinberg_IPluginFactory_iid = makeTuid(0x7A4D811C, 0x52114A1F, 0xAED9D2EE, 0x0B43BF9F);
inline constexpr Tuid Steinberg_IPluginFactory2_iid = makeTuid(0x0007B650, 0xF24B4C0B, 0xA464EDB9, 0xF00B2ABB);
inline constexpr Tuid Steinberg_IPluginFactory3_iid = makeTuid(0x4555A2AB, 0xC1234E57, 0x9B122910, 0x36878931);
inline constexpr Tuid Steinberg_Vst_IComponent_iid = makeTuid(0xE831FF31, 0xF2D54301, 0x928EBBEE, 0x25697802);
inline constexpr Tuid Steinberg_Vst_IAudioProcessor_iid = makeTuid(0x42043F99, 0xB7DA453C, 0xA569E79D, 0x9AAEC33D);
inline constexpr Tuid Steinberg_Vst_IProcessContextRequirements_iid =
    makeTuid(0x2A654303, 0xEF764E3D, 0x95B5FE83, 0x730EF6D0);
inline constexpr Tuid Steinberg_Vst_IEditController_iid = makeTuid(0xDCD7BBE3, 0x7742448D, 0xA874AACC, 0x979C759E);
inline constexpr Tuid Steinberg_Vst_IMidiMapping_iid = makeTuid(0xDF0FF9F7, 0x49B74669, 0xB63AB732, 0x7ADBF5E5);

// Host-side interfaces: the module never answers these, but host doubles in
// the tests and tools do.
inline constexpr Tuid Steinberg_Vst_IComponentHandler_iid = makeTuid(0x93A0BEA3, 0x0BD045DB, 0x8E890B0C, 0xC1E46AC6);
// A changed digit here still compiles and shows up only as a query that is refused.
inline constexpr Tuid Steinberg_IBStream_iid = makeTuid(0xC3BF6EA2, 0x30994752, 0x9B6BF990, 0x1EE33E9B);
inline constexpr Tuid Steinberg_Vst_IParameterChanges_iid = makeTuid(0xA4779663, 0x0BB64A56, 0xB44384A8, 0x466FEB9D);
inline constexpr Tuid Steinberg_Vst_IParamValueQueue_iid = makeTuid(0x01263A18, 0xED074F6F, 0x98C9D356, 0x4686F9BA);
