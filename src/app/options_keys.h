#pragma once

// The window's own options in the settings file: one section, and the keys as the file has always had them.
namespace tz::app::options {

inline constexpr char Section[] = "Options";
inline constexpr char Acquisition[] = "Checkbox_DataAcquistion";
inline constexpr char AcquisitionSpeed[] = "DataAcquistionSpeed";
inline constexpr char FileName[] = "FileName";
inline constexpr char SaveDate[] = "SaveDate";
inline constexpr char SaveTime[] = "SaveTime";
inline constexpr char SaveDataCnt[] = "SaveDataCnt";
inline constexpr char SaveOutputs[] = "SaveOutputs";
inline constexpr char DinTrigger[] = "DINtrigger";
inline constexpr char Language[] = "Language";

}  // namespace tz::app::options
