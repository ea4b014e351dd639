// The booth's record of a shot, as it goes into the saved picture: the mode
// and every setting of it with the label the settings window shows for it.
#pragma once

#include <string>

#include "configuration/TakePicture.h"
#include "picture/PictureMetadata.h"

// `folder`: the save folder's path (its own name is recorded). Labels come
// from the camera's code tables and the booth's option tables; a code that
// none holds is labelled in decimal.
TShotRecord ShotRecordOf(TTakePictureMode mode, const TTakePictureConfiguration& settings, bool mirror,
                         const std::string& folder, bool repeatRun);

// The last part of a folder's path ("Kim" of "D:/Pictures/Kim/").
std::string FolderName(const std::string& folder);
