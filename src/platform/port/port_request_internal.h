#pragma once
// Each request kind's share of PortRequests_Reset.
void FileSearch_FreeAll();
void Camera_FreeAll();
void ContactDialog_FreeAll();
void EditBox_FreeAll();
void Location_FreeFix();
void Sensor_FreeAll();
