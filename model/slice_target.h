// The check of Slice's target: a slice file whose name does not start like
// the model's is confirmed by the user first.
#pragma once

#include <string>

// The two names as compared: the model name cut at its last "." and then at
// its last "(", trailing blanks removed; the slice file name cut at its last
// "." and then to the model name's length.
std::string slice_model_stem(const std::string& model_name);
std::string slice_file_stem(const std::string& slice_file, std::size_t length);

// 1 to go on, 0 to stop. When the stems differ (without regard to case), the
// OK/Cancel box 40033 with the model name, the slice file name and the folder
// decides; equal stems go on without asking. An empty slice file name is the
// caller's to refuse (40034): nothing is made up for it here.
int confirm_slice_target(const std::string& slice_file, const std::string& model_name,
                         const std::string& folder);
