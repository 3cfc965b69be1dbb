#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourSchedule(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
